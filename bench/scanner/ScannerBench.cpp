// Measures the scanner's disk walk and a full inventory scan against `du -s` over
// the same fixture trees, in one run, with alternated rounds after a warm-up
// (both sides run on warm caches; ours in-process, `du` as a process whose bare
// start on an empty folder is taken off), and prints medians, CPU times and ratios.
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

} // namespace

int main(int argc, char** argv)
{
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
    const QString empty = scratch.path() + QStringLiteral("/empty");
    QDir().mkpath(empty);
    auto walk = bench::compare([&] { AppScanner::directoryMeasurement(tree); }, [&] { du({tree}); });
    bench::measureStart(walk, [&] { du({empty}); });
    bench::printComparison(qPrintable(QStringLiteral("disk measurement (%1 files)").arg(files)), "du -s", walk, 1.0);
    std::printf("    %lld bytes measured\n", static_cast<long long>(AppScanner::directoryMeasurement(tree).bytes));

    std::printf("building %d applications ...\n", apps);
    bench::buildApplications(systemRoot, home, apps);
    syncAll();
    auto scan = bench::compare([&] { AppScanner::scan(true, true); }, [&] { du({systemRoot, home}); });
    bench::measureStart(scan, [&] { du({empty}); });
    bench::printComparison(qPrintable(QStringLiteral("inventory scan (%1 apps)").arg(apps)), "du -s", scan, 3.0);
    std::printf("    %lld applications found\n", static_cast<long long>(AppScanner::scan(true, true).size()));
    // What is read once per scan, whatever the number of applications.
    const auto once = bench::compare([] { AppScanner::runningProcessSnapshot(); }, [] { AppScanner::launchAgentCandidates(); });
    std::printf("  of which once per scan: process snapshot %.1f ms, launch items %.1f ms (medians)\n",
                once.ours.median() * 1e3, once.reference.median() * 1e3);
    return 0;
}
