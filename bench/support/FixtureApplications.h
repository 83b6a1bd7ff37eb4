/*
 * Lays out a reproducible tree of made-up applications under two roots given by the caller, one
 * for the bundles and one for the per-user files. Each application's index yields one identifier,
 * which goes into its property list and also names its Library entries, so the two halves can be
 * matched. Folders are made before the files in them, and a failed plain write ends the program.
 */
#pragma once
// Fixture applications for the benchmarks: bundles with a binary property list,
// an executable, resources and the Library files a scan relates to them.

#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QVariantMap>
#include <cstdio>
#include <cstdlib>

namespace sorvane::bench {

// Replaces whatever the file held. The parent folder must already exist, since opening a file for
// writing does not create it.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// With `apps` at zero or below nothing is created, not even the Applications folder.
inline void buildApplications(const QString& systemRoot, const QString& home, int apps)
{
    const QString applications = systemRoot + QStringLiteral("/Applications");
    for (int i = 0; i < apps; ++i) {
        const QString id = QStringLiteral("com.bench.app%1").arg(i);
        const QString bundle = applications + QStringLiteral("/App %1.app").arg(i);
        // mkpath also makes the missing parents, so Contents exists by the time Info.plist is
        // written into it.
        QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS"));
        QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
        platform::PropertyList::writeFile(bundle + QStringLiteral("/Contents/Info.plist"),
                                          QVariantMap {{QStringLiteral("CFBundleIdentifier"), id},
                                                       {QStringLiteral("CFBundleName"), QStringLiteral("App %1").arg(i)},
                                                       {QStringLiteral("CFBundleExecutable"), QStringLiteral("run")},
                                                       {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0")}},
                                          platform::PropertyList::Format::Binary);
        writeFile(bundle + QStringLiteral("/Contents/MacOS/run"), QByteArray(20000, 'x'));
        // Sizes step from 500 bytes at r = 0 to 3,400 at r = 29, 58,500 bytes together.
        for (int r = 0; r < 30; ++r)
            writeFile(bundle + QStringLiteral("/Contents/Resources/r%1").arg(r), QByteArray(500 + r * 100, 'r'));
        QDir().mkpath(home + QStringLiteral("/Library/Caches/") + id);
        writeFile(home + QStringLiteral("/Library/Caches/") + id + QStringLiteral("/cache.db"), QByteArray(9000, 'c'));
        QDir().mkpath(home + QStringLiteral("/Library/Application Support/") + id);
        writeFile(home + QStringLiteral("/Library/Application Support/") + id + QStringLiteral("/data"), QByteArray(3000, 's'));
        // Preferences and Logs are shared by all the applications; mkpath succeeds on a folder
        // that already exists, so repeating it is harmless.
        QDir().mkpath(home + QStringLiteral("/Library/Preferences"));
        writeFile(home + QStringLiteral("/Library/Preferences/") + id + QStringLiteral(".plist"), QByteArray(400, 'p'));
        QDir().mkpath(home + QStringLiteral("/Library/Logs"));
        writeFile(home + QStringLiteral("/Library/Logs/") + id + QStringLiteral(".log"), QByteArray(700, 'l'));
    }
}

} // namespace sorvane::bench
