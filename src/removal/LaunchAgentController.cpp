#include "removal/LaunchAgentController.h"

#include "core/CleanupCandidate.h"

#include <QMutex>
#include <QProcess>

#include <unistd.h>

namespace sorvane::LaunchAgentController {

namespace {
QMutex settingsMutex;
detail::Settings current;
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

} // namespace detail

void bootout(const CleanupCandidate& item)
{
    if (item.kind != CleanupCandidate::Kind::launchAgent)
        return;
    const detail::Settings settings = detail::settings();
    QProcess process;
    process.setProgram(settings.program);
    process.setArguments({QStringLiteral("bootout"), QStringLiteral("gui/") + QString::number(::getuid()), item.path});
    // Its complaints are of no use; a pipe nobody reads could stall it.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.start();
    if (!process.waitForStarted())
        return;
    if (!process.waitForFinished(settings.waitMilliseconds)) {
        process.kill();
        process.waitForFinished(-1);
    }
}

} // namespace sorvane::LaunchAgentController
