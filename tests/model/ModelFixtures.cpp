#include "ModelFixtures.h"

#include "platform/FileViewer.h"
#include "platform/Locations.h"
#include "platform/PropertyList.h"
#include "platform/Trash.h"
#include "removal/CleanupJournalStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>
#include <csignal>
#include <stdexcept>
#include <unistd.h>

namespace sorvane::test {

QString executableOf(const QString& bundlePath, const QString& name)
{
    return bundlePath + QStringLiteral("/Contents/MacOS/") + name;
}

QString makeBundle(const QString& folder, const QString& name, const QString& bundleID, const QString& program)
{
    const QString bundle = folder + QLatin1Char('/') + name + QStringLiteral(".app");
    if (!QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS")))
        throw std::runtime_error("cannot create the fixture bundle");
    const QString executable = executableOf(bundle, name);
    if (!QFile::copy(QFileInfo(program).canonicalFilePath(), executable))
        throw std::runtime_error("cannot copy the fixture executable");
    QFile::setPermissions(executable, QFile::permissions(executable) | QFileDevice::ExeOwner);
    const QVariantMap info {{QStringLiteral("CFBundleIdentifier"), bundleID},
                            {QStringLiteral("CFBundleName"), name},
                            {QStringLiteral("CFBundleExecutable"), name},
                            {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("1.0")}};
    if (!platform::PropertyList::writeFile(bundle + QStringLiteral("/Contents/Info.plist"), info,
                                           platform::PropertyList::Format::Xml))
        throw std::runtime_error("cannot write the fixture Info.plist");
    return bundle;
}

StartedProcesses::~StartedProcesses()
{
    for (auto& process : m_processes) {
        if (process->state() != QProcess::NotRunning) {
            ::kill(-pid_t(process->processId()), SIGKILL);
            process->kill();
        }
        process->waitForFinished(10000);
    }
}

void StartedProcesses::start(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->start();
    if (!process->waitForStarted(10000))
        throw std::runtime_error("cannot start the fixture process");
    m_processes.push_back(std::move(process));
}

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
    return QDir(platform::Trash::homeTrashDirectory() + QStringLiteral("/files"))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden, QDir::Name);
}

void ModelTest::SetUp()
{
    IsolatedTest::SetUp();
    // The settings file is fixed for the whole test program; each test starts clean.
    QSettings(QStringLiteral("Sorvane"), QStringLiteral("Sorvane")).remove(AppModel::languageSettingsKey);
    platform::Locations::setMainBundlePathForTesting({});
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
    services.terminateApplication = [this] { ++terminations; };
    model->setServices(services);
    return model;
}

} // namespace sorvane::test
