// Measures the scanner's disk walk and a full inventory scan against `du -s` over
// the same fixture trees, in one run, with alternated rounds after a warm-up
// (both sides run on warm caches, both as whole processes: ours is this program
// started again), and prints medians, minimums, CPU times and ratios.
//
//   bench_scanner [files] [apps]     (defaults: 200000 files, 300 applications)
//   SORVANE_BENCH_CORES=2 bench_scanner    (both sides on two CPUs)

#include "scanner/AppScanner.h"

#include "support/FixtureApplications.h"
#include "support/SideBySide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace sorvane;

namespace {

void du(const QStringList& paths)
{
    bench::runTool(QStringList {QStringLiteral("du"), QStringLiteral("-s")} + paths);
}

// Writes everything out, so neither side pays for the fixture's writeback.
void syncAll()
{
    ::sync();
}

void buildTree(const QString& root, int files)
{
    const int perFolder = 1000;
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QStringLiteral("/d%1/sub").arg(i / perFolder);
        if (i % perFolder == 0)
            QDir().mkpath(folder);
        bench::writeFile(folder + QStringLiteral("/f%1").arg(i), QByteArray(1 + i % 3000, 'x'));
    }
}

// Answers the commands with which the benchmark starts itself as the measured
// side; -1 when the arguments hold none.
int runCommand(int argc, char** argv)
{
    if (argc < 2)
        return -1;
    const QByteArray command = argv[1];
    if (command == "--measure" && argc == 3) {
        QCoreApplication app(argc, argv);
        return AppScanner::directoryMeasurement(QString::fromLocal8Bit(argv[2])).bytes > 0 ? 0 : 1;
    }
    if (command == "--inventory" && argc == 2) {
        QCoreApplication app(argc, argv);
        return AppScanner::scan(true, true).isEmpty() ? 1 : 0;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (const int status = runCommand(argc, argv); status >= 0)
        return status;
    bench::setUp();
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int apps = argc > 2 ? std::atoi(argv[2]) : 300;

    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    // Everything the scan reads lies in the scratch folder, never the real home.
    const QString home = scratch.path() + QStringLiteral("/home");
    const QString systemRoot = scratch.path() + QStringLiteral("/system");
    QDir().mkpath(home);
    QDir().mkpath(systemRoot);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("SORVANE_SYSTEM_ROOT", QFile::encodeName(systemRoot));

    const QString tree = scratch.path() + QStringLiteral("/tree");
    std::printf("building %d files ...\n", files);
    buildTree(tree, files);
    syncAll();
    bench::printHeader();
    const auto walk = bench::compare([&] { bench::runSelf({QStringLiteral("--measure"), tree}); }, [&] { du({tree}); });
    bench::printComparison(qPrintable(QStringLiteral("disk measurement (%1 files)").arg(files)), "du -s", walk, 1.0);
    std::printf("    %lld bytes measured\n", static_cast<long long>(AppScanner::directoryMeasurement(tree).bytes));

    std::printf("building %d applications ...\n", apps);
    bench::buildApplications(systemRoot, home, apps);
    syncAll();
    const auto scan = bench::compare([&] { bench::runSelf({QStringLiteral("--inventory")}); }, [&] { du({systemRoot, home}); });
    bench::printComparison(qPrintable(QStringLiteral("inventory scan (%1 apps)").arg(apps)), "du -s", scan, 3.0);
    std::printf("    %lld applications found\n", static_cast<long long>(AppScanner::scan(true, true).size()));
    // What is read once per scan, whatever the number of applications.
    const auto once = bench::compare([] { AppScanner::runningProcessSnapshot(); }, [] { AppScanner::launchAgentCandidates(); });
    std::printf("  of which once per scan: process snapshot %.1f ms, launch items %.1f ms (medians)\n",
                once.ours.median() * 1e3, once.reference.median() * 1e3);
    return 0;
}
