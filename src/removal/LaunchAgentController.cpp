#include "removal/LaunchAgentController.h"

#include "core/CleanupCandidate.h"
#include "platform/Locations.h"
#include "platform/PropertyList.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

namespace sorvane::LaunchAgentController {

namespace {
QMutex settingsMutex;
detail::Settings current;

// How one run of the service manager ended.
struct Run {
    bool finished = false;  // started and ended in time
    bool succeeded = false; // with status 0
    QString firstLine;      // of its standard output, trimmed
};

// Runs the service manager with an argument vector, waiting the bound at most
// and never past the deadline.
Run runUntil(const detail::Settings& settings, const QStringList& arguments, const QDeadlineTimer& deadline)
{
    const QDeadlineTimer runDeadline(qBound(qint64(0), deadline.remainingTime(), qint64(settings.waitMilliseconds)));
    QProcess process;
    process.setProgram(settings.program);
    process.setArguments(arguments);
    // Its complaints are of no use; a pipe nobody reads could stall it.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(int(runDeadline.remainingTime())) || !process.waitForFinished(int(runDeadline.remainingTime()))) {
        process.kill();
        process.waitForFinished(-1);
        return {};
    }
    // A state is one short word; more is not read.
    const QByteArray output = process.readAllStandardOutput().left(256);
    return {true, process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            QString::fromUtf8(output.left(output.indexOf('\n'))).trimmed()};
}

// The unit may still be running: the service manager says so, or it did not
// answer although it runs.
bool mayStillRun(const detail::Settings& settings, const QString& unit, const QDeadlineTimer& deadline)
{
    const Run state = runUntil(settings,
                               {QStringLiteral("--user"), QStringLiteral("show"), QStringLiteral("--property=ActiveState"),
                                QStringLiteral("--value"), QStringLiteral("--"), unit},
                               deadline);
    if (state.finished && state.succeeded && !state.firstLine.isEmpty())
        return state.firstLine != QLatin1String("inactive") && state.firstLine != QLatin1String("failed");
    // Unreachable: nothing of a service manager that does not run is running.
    return !state.finished || detail::userServiceManagerRuns();
}

// The unit may still be enabled: the service manager says so, or did not say.
bool mayStillBeEnabled(const detail::Settings& settings, const QString& unit, const QDeadlineTimer& deadline)
{
    // It answers with the state, and with a status other than 0 for most states.
    const Run state =
        runUntil(settings, {QStringLiteral("--user"), QStringLiteral("is-enabled"), QStringLiteral("--"), unit}, deadline);
    if (!state.finished || state.firstLine.isEmpty())
        return true;
    return state.firstLine.startsWith(QLatin1String("enabled"));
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
    return {platform::Locations::configHome() + QStringLiteral("/systemd/user"),
            platform::Locations::dataHome() + QStringLiteral("/systemd/user")};
}

bool userServiceManagerRuns()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = QDir::isAbsolutePath(runtime) ? runtime : QStringLiteral("/run/user/") + QString::number(getuid());
    return QFileInfo::exists(folder + QStringLiteral("/systemd/private"));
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
    const QDeadlineTimer deadline(2 * qint64(settings.waitMilliseconds));
    const QStringList stop = {QStringLiteral("--user"), QStringLiteral("stop"), QStringLiteral("--"), unit};
    const QStringList disable = {QStringLiteral("--user"), QStringLiteral("disable"), QStringLiteral("--"), unit};
    // A run that took too long leaves nothing worth asking in the time left.
    const Run stopRun = runUntil(settings, stop, deadline);
    const bool stopped = stopRun.succeeded || (stopRun.finished && !mayStillRun(settings, unit, deadline));
    const Run disableRun = runUntil(settings, disable, deadline);
    const bool disabled = disableRun.succeeded || (disableRun.finished && !mayStillBeEnabled(settings, unit, deadline));
    if (stopped && disabled)
        return BootoutOutcome::unloaded;
    if (stopped)
        return BootoutOutcome::leftEnabled;
    return disabled ? BootoutOutcome::leftRunning : BootoutOutcome::failed;
}

} // namespace sorvane::LaunchAgentController
