#include "removal/LaunchAgentController.h"

#include "core/CleanupCandidate.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>

namespace sorvane::LaunchAgentController {

namespace {
QMutex settingsMutex;
detail::Settings current;

QString xdgFolder(const char* variable, const QString& fallback)
{
    const QString value = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QDir::homePath() + fallback;
}

// Runs the service manager with an argument vector; true when it ended in time
// with status 0.
bool runWithin(const detail::Settings& settings, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(settings.program);
    process.setArguments(arguments);
    // Its complaints are of no use; a pipe nobody reads could stall it.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted())
        return false;
    if (!process.waitForFinished(settings.waitMilliseconds)) {
        process.kill();
        process.waitForFinished(-1);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
} // namespace

namespace detail {

Settings settings()
{
    QMutexLocker lock(&settingsMutex);
    return current;
}

ScopedSettings::ScopedSettings(Settings settings)
{
    QMutexLocker lock(&settingsMutex);
    m_previous = std::exchange(current, std::move(settings));
}

ScopedSettings::~ScopedSettings()
{
    QMutexLocker lock(&settingsMutex);
    current = std::move(m_previous);
}

std::optional<QString> unitLabel(const QString& definitionPath)
{
    QString label;
    const std::optional<QVariantMap> definition = platform::PropertyList::readDictionary(definitionPath);
    const QVariant value = definition ? definition->value(QStringLiteral("Label")) : QVariant();
    if (value.typeId() == QMetaType::QString)
        label = value.toString();
    else
        label = QFileInfo(definitionPath).completeBaseName();
    // What systemd accepts in a unit name; the suffix makes room for ".service".
    static const QRegularExpression unitName(QStringLiteral("^[A-Za-z0-9:_.\\\\@-]{1,247}$"));
    if (!unitName.match(label).hasMatch() || label.startsWith(QLatin1Char('.')) || label.startsWith(QLatin1Char('-')))
        return std::nullopt;
    return label;
}

QStringList userUnitFolders()
{
    return {xdgFolder("XDG_CONFIG_HOME", QStringLiteral("/.config")) + QStringLiteral("/systemd/user"),
            xdgFolder("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/systemd/user")};
}

} // namespace detail

BootoutOutcome bootout(const CleanupCandidate& item)
{
    if (item.kind != CleanupCandidate::Kind::launchAgent)
        return BootoutOutcome::notALaunchAgent;
    const std::optional<QString> label = detail::unitLabel(item.path);
    if (!label)
        return BootoutOutcome::notLoaded;
    const QString unit = *label + QStringLiteral(".service");
    const QStringList folders = detail::userUnitFolders();
    const bool exists = std::any_of(folders.cbegin(), folders.cend(), [&unit](const QString& folder) {
        return QFileInfo(folder + QLatin1Char('/') + unit).isFile();
    });
    if (!exists)
        return BootoutOutcome::notLoaded;
    const detail::Settings settings = detail::settings();
    const bool stopped = runWithin(settings, {QStringLiteral("--user"), QStringLiteral("stop"), QStringLiteral("--"), unit});
    const bool disabled = runWithin(settings, {QStringLiteral("--user"), QStringLiteral("disable"), QStringLiteral("--"), unit});
    return stopped && disabled ? BootoutOutcome::unloaded : BootoutOutcome::failed;
}

} // namespace sorvane::LaunchAgentController
