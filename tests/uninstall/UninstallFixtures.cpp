/*
 * Builds the inputs of the uninstall tests and reads back what reached the Trash. One group of
 * helpers writes bundles and Library files to disk, tied together by the bundle identifier; the
 * other fills plan items and inventory records in memory without touching the disk. The fixture
 * class keeps a do-nothing file revealer in place from the end of its set-up to the start of its
 * tear-down.
 */
#include "UninstallFixtures.h"

#include "platform/FileViewer.h"
#include "platform/Locations.h"
#include "platform/PropertyList.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <csignal>
#include <stdexcept>
#include <unistd.h>

namespace sorvane::test {

FixtureApp makeBundle(const QString& folder, const QString& name, const QString& bundleID)
{
    // The executable stays empty until makeFixtureApp returns its path. A folder "/a" and the name
    // "Quill" give "/a/Quill.app", so the folder must come without a trailing slash.
    FixtureApp app {name, bundleID, folder + QLatin1Char('/') + name + QStringLiteral(".app"), {}};
    app.executable = makeFixtureApp(app.bundlePath, name,
                                    {{QStringLiteral("CFBundleIdentifier"), bundleID},
                                     {QStringLiteral("CFBundleName"), name},
                                     {QStringLiteral("CFBundleExecutable"), name},
                                     {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.1")}});
    return app;
}

QStringList writeLibraryFiles(IsolatedEnvironment& env, const QString& bundleID)
{
    const QString library = env.home() + QStringLiteral("/Library/");
    // Cache and support files sit in a directory named after the identifier, while the preferences
    // are one file.
    return {env.writeFile(library + QStringLiteral("Caches/") + bundleID + QStringLiteral("/cache.db"), QByteArray(6000, 'c')),
            env.writeFile(library + QStringLiteral("Application Support/") + bundleID + QStringLiteral("/state.json"),
                          QByteArray(2000, 's')),
            env.writeFile(library + QStringLiteral("Preferences/") + bundleID + QStringLiteral(".plist"), "prefs")};
}

CleanupCandidate planItem(CleanupCandidate::Kind kind, const QString& path, qint64 size,
                          CleanupCandidate::SafetyLevel level, bool defaultSelected)
{
    return CleanupCandidate {path, kind, QFileInfo(path).fileName(), path, size, level, QStringLiteral("fixture evidence"),
                             defaultSelected, true, {}};
}

AppInfo record(const QString& name, qint64 sizeBytes, const QList<CleanupCandidate>& plan)
{
    AppInfo app;
    app.id = QStringLiteral("/Applications/") + name + QStringLiteral(".app");
    app.name = name;
    // "Atlas 10" becomes "com.example.atlas10".
    app.bundleIdentifier = QStringLiteral("com.example.") + name.toLower().remove(QLatin1Char(' '));
    app.version = QStringLiteral("1.0");
    app.path = app.id;
    app.sizeBytes = sizeBytes;
    app.cleanupCandidates = plan;
    return app;
}

bool finishes(const QFuture<void>& future, int limitMs)
{
    return waitUntil([&future] { return future.isFinished(); }, limitMs);
}

QStringList trashedNames()
{
    // System also lists broken links and Hidden lists dot names, so nothing trashed is missed. A
    // Trash that does not exist yet gives an empty list.
    return QDir(platform::Trash::homeTrashDirectory() + QStringLiteral("/files"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name);
}

void UninstallTest::SetUp()
{
    ModelTest::SetUp();
    platform::FileViewer::setRevealerForTesting([](const QString&) {});
}

void UninstallTest::TearDown()
{
    // Drops the do-nothing revealer before the base class tears down, the reverse of SetUp.
    platform::FileViewer::setRevealerForTesting({});
    ModelTest::TearDown();
}

} // namespace sorvane::test
