/*
 * Shared ground for the model tests: builds sample bundles, candidates and app records, reads the
 * journal and the trash back from disk, and sets up the fixture. SetUp and TearDown clear the
 * state that outlives a single test, namely the language setting, the bundle path and the
 * revealer. Models from makeModel count requests to quit instead of quitting.
 */
#include "ModelFixtures.h"

#include "platform/FileViewer.h"
#include "platform/Locations.h"
#include "platform/Trash.h"
#include "removal/CleanupJournalStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>

namespace sorvane::test {

QString executableOf(const QString& bundlePath, const QString& name)
{
    return bundlePath + QStringLiteral("/Contents/MacOS/") + name;
}

// The name serves as folder name, bundle name and executable name, so executableOf with the same
// name finds the program.
QString makeBundle(const QString& folder, const QString& name, const QString& bundleID, const QString& program)
{
    const QString bundle = folder + QLatin1Char('/') + name + QStringLiteral(".app");
    makeFixtureApp(bundle, name,
                   {{QStringLiteral("CFBundleIdentifier"), bundleID},
                    {QStringLiteral("CFBundleName"), name},
                    {QStringLiteral("CFBundleExecutable"), name},
                    {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0")}},
                   program);
    return bundle;
}

// Gives false when limitMs runs out before the future finishes, so callers have to check the
// result.
bool await(const QFuture<void>& future, int limitMs)
{
    return waitUntil([&future] { return future.isFinished(); }, limitMs);
}

CleanupCandidate candidate(CleanupCandidate::Kind kind, const QString& label, const QString& path, qint64 sizeBytes)
{
    return CleanupCandidate {path, kind, label, path, sizeBytes, CleanupCandidate::SafetyLevel::safe,
                             QStringLiteral("fixture"), true, true, {}};
}

AppInfo appRecord(const QString& name, const QString& bundleID, const QString& path,
                  const QList<CleanupCandidate>& plan)
{
    AppInfo app;
    // The path doubles as the id, so two records need different paths to be told apart.
    app.id = path;
    app.name = name;
    app.bundleIdentifier = bundleID;
    app.version = QStringLiteral("1.0");
    app.path = path;
    app.cleanupCandidates = plan;
    return app;
}

QString journalPath()
{
    return CleanupJournalStore::detail::fileURL();
}

// A missing file, damaged JSON and JSON that is not an object all give nullopt; callers cannot
// tell them apart.
std::optional<QJsonObject> journalOnDisk()
{
    QFile file(journalPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

QStringList trashedNames()
{
    // Hidden and System are needed to list dot files and broken links too, which a plain listing
    // leaves out.
    return QDir(platform::Trash::homeTrashDirectory() + QStringLiteral("/files"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name);
}

void ModelTest::SetUp()
{
    IsolatedTest::SetUp();
    // The settings file is fixed for the whole test program; each test starts clean.
    QSettings(QStringLiteral("Sorvane"), QStringLiteral("Sorvane")).remove(AppModel::languageSettingsKey);
    platform::Locations::setMainBundlePathForTesting({});
    // Does nothing, so tests that export a file do not open windows on the desktop.
    platform::FileViewer::setRevealerForTesting([](const QString&) {});
}

void ModelTest::TearDown()
{
    platform::Locations::setMainBundlePathForTesting({});
    platform::FileViewer::setRevealerForTesting({});
    QSettings(QStringLiteral("Sorvane"), QStringLiteral("Sorvane")).remove(AppModel::languageSettingsKey);
    IsolatedTest::TearDown();
}

std::unique_ptr<AppModel> ModelTest::makeModel()
{
    auto model = std::make_unique<AppModel>();
    AppModelServices services;
    // Captures the fixture, so a model must not outlive its test. All models of one test add to
    // the same counter.
    services.terminateApplication = [this] { ++terminations; };
    model->setServices(services);
    return model;
}

} // namespace sorvane::test
