#include "removal/ProcessController.h"

#include "core/AppInfo.h"
#include "core/ResourceReader.h"
#include "core/RunningAppMatch.h"
#include "platform/RunningApplications.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace sorvane::ProcessController {

namespace RunningApplications = platform::RunningApplications;

namespace {

QString standardised(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool anyMatch(const AppInfo& app, bool includeExecutable)
{
    const auto running = RunningApplications::list();
    return std::any_of(running.begin(), running.end(),
                       [&](const auto& entry) { return detail::matches(entry, app, includeExecutable); });
}

// Sleeps one poll interval; a stop request ends the sleep at once.
void pollPause(const std::stop_token& stop)
{
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
    if (stop.stop_requested())
        throw CancellationError();
}

// Polls up to `polls` times; true when no matching application is left.
bool waitUntilGone(const AppInfo& app, int polls, const std::stop_token& stop)
{
    for (int i = 0; i < polls; ++i) {
        pollPause(stop);
        if (!anyMatch(app, true))
            return true;
    }
    return false;
}

} // namespace

QString ProcessError::description() const
{
    return QStringLiteral("The app is still running after a normal quit request.");
}

namespace detail {

bool matches(const RunningApplications::RunningApplication& entry, const AppInfo& app, bool includeExecutable)
{
    if (!entry.bundlePath.isEmpty() && standardised(entry.bundlePath) == app.path)
        return true;
    if (!entry.bundleIdentifier.isEmpty() && entry.bundleIdentifier == app.bundleIdentifier)
        return true;
    return includeExecutable && !entry.executablePath.isEmpty() && !app.path.isEmpty()
        && entry.executablePath.startsWith(app.path + QLatin1Char('/'));
}

} // namespace detail

bool isAppRunning(const AppInfo& app)
{
    if (anyMatch(app, false))
        return true;
    const auto processes = ResourceReader::processes();
    return std::any_of(processes.begin(), processes.end(),
                       [&](const auto& process) { return RunningAppMatch::contains(process.path, app.path); });
}

void quitApp(const AppInfo& app, bool allowForceQuit, std::stop_token stop)
{
    QList<RunningApplications::RunningApplication> quitSet;
    for (const auto& entry : RunningApplications::list()) {
        if (detail::matches(entry, app, true))
            quitSet << entry;
    }
    if (quitSet.isEmpty())
        return;
    for (const auto& entry : quitSet)
        RunningApplications::terminate(entry);
    if (waitUntilGone(app, 30, stop))
        return;
    if (!allowForceQuit)
        throw ProcessError::stillRunning();
    for (const auto& entry : quitSet)
        RunningApplications::forceTerminate(entry);
    if (!waitUntilGone(app, 20, stop))
        throw ProcessError::stillRunning();
}

} // namespace sorvane::ProcessController
