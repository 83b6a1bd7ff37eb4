// Measures the scanner's disk walk and a full inventory scan against `du -s` over
// the same fixture trees, in one run, and prints the ratios.
//
//   bench_scanner [files] [apps]     (defaults: 200000 files, 300 applications)

#include "scanner/AppScanner.h"

#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

using namespace sorvane;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// The best of a few runs, in milliseconds; the first run warms the caches.
double bestOf(int runs, const std::function<void()>& work)
{
    work();
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

void du(const QStringList& paths)
{
    QProcess process;
    process.start(QStringLiteral("du"), QStringList {QStringLiteral("-s")} + paths);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "du failed\n");
        std::exit(1);
    }
}

void buildTree(const QString& root, int files)
{
    const int perFolder = 1000;
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QStringLiteral("/d%1/sub").arg(i / perFolder);
        if (i % perFolder == 0)
            QDir().mkpath(folder);
        writeFile(folder + QStringLiteral("/f%1").arg(i), QByteArray(1 + i % 3000, 'x'));
    }
}

void buildApplications(const QString& systemRoot, const QString& home, int apps)
{
    const QString applications = systemRoot + QStringLiteral("/Applications");
    for (int i = 0; i < apps; ++i) {
        const QString id = QStringLiteral("com.bench.app%1").arg(i);
        const QString bundle = applications + QStringLiteral("/App %1.app").arg(i);
        QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
        QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
        platform::PropertyList::writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
                                          QVariantMap {{QStringLiteral("CFBundleIdentifier"), id},
                                                       {QStringLiteral("CFBundleName"), QStringLiteral("App %1").arg(i)},
                                                       {QStringLiteral("CFBundleExecutable"), QStringLiteral("run")},
                                                       {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0")}},
                                          platform::PropertyList::Format::Binary);
        writeFile(bundle + QStringLiteral("/Contents/MacOS/run"), QByteArray(20000, 'x'));
        for (int r = 0; r < 30; ++r)
            writeFile(bundle + QStringLiteral("/Contents/Resources/r%1").arg(r), QByteArray(500 + r * 100, 'r'));
        QDir().mkpath(home + QStringLiteral("/Library/Caches/") + id);
        writeFile(home + QStringLiteral("/Library/Caches/") + id + QStringLiteral("/cache.db"), QByteArray(9000, 'c'));
        QDir().mkpath(home + QStringLiteral("/Library/Application Support/") + id);
        writeFile(home + QStringLiteral("/Library/Application Support/") + id + QStringLiteral("/data"), QByteArray(3000, 's'));
        QDir().mkpath(home + QStringLiteral("/Library/Preferences"));
        writeFile(home + QStringLiteral("/Library/Preferences/") + id + QStringLiteral(".plist"), QByteArray(400, 'p'));
        QDir().mkpath(home + QStringLiteral("/Library/Logs"));
        writeFile(home + QStringLiteral("/Library/Logs/") + id + QStringLiteral(".log"), QByteArray(700, 'l'));
    }
}

} // namespace

int main(int argc, char** argv)
{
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
    qint64 measured = 0;
    const double walk = bestOf(3, [&] { measured = AppScanner::directoryMeasurement(tree).bytes; });
    const double duTree = bestOf(3, [&] { du({tree}); });
    std::printf("disk measurement: %.1f ms, du -s: %.1f ms, ratio %.2f (target <= 1.5), %lld bytes\n", walk, duTree,
                walk / duTree, static_cast<long long>(measured));

    std::printf("building %d applications ...\n", apps);
    buildApplications(systemRoot, home, apps);
    qsizetype found = 0;
    const double scan = bestOf(3, [&] { found = AppScanner::scan(true, true).size(); });
    const double duApps = bestOf(3, [&] { du({systemRoot, home}); });
    std::printf("inventory scan: %.1f ms for %lld applications, du -s: %.1f ms, ratio %.2f (target <= 3)\n", scan,
                static_cast<long long>(found), duApps, scan / duApps);
    // What is read once per scan, whatever the number of applications.
    const double processes = bestOf(3, [] { AppScanner::runningProcessSnapshot(); });
    const double launchd = bestOf(3, [] { AppScanner::launchAgentCandidates(); });
    std::printf("  of which once per scan: process snapshot %.1f ms, launch items %.1f ms\n", processes, launchd);
    return 0;
}
