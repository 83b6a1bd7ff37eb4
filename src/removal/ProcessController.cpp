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

// The entry's paths come from the kernel with every link resolved: the app's
// path is compared as it stands and `resolved` (a linked ~/Applications).
bool matchesResolved(const RunningApplications::RunningApplication& entry, const AppInfo& app, const QString& resolved,
                     bool includeExecutable)
{
    if (!entry.bundlePath.isEmpty()) {
        const QString bundle = standardised(entry.bundlePath);
        if (bundle == app.path || (!resolved.isEmpty() && bundle == resolved))
            return true;
    }
    if (!entry.bundleIdentifier.isEmpty() && entry.bundleIdentifier == app.bundleIdentifier)
        return true;
    if (!includeExecutable || entry.executablePath.isEmpty() || app.path.isEmpty())
        return false;
    return entry.executablePath.startsWith(app.path + QLatin1Char('/'))
        || entry.executablePath.startsWith(resolved + QLatin1Char('/'));
}

// Not seen, but it may run among the processes that could not be read: any
// stuck one, or one whose executable the kernel would not name that has the
// name of one of the app's executables.
bool mayRunUnseen(qsizetype unread, const QList<QByteArray>& unreadNames, const AppInfo& app)
{
    return unread > 0 || RunningAppMatch::mayRunAmong(unreadNames, app.path);
}

RunningState stateIn(const RunningApplications::Listing& listing, const AppInfo& app, const QString& resolved,
                     bool includeExecutable)
{
    const auto& running = listing.applications;
    if (std::any_of(running.begin(), running.end(),
                    [&](const auto& entry) { return matchesResolved(entry, app, resolved, includeExecutable); }))
        return RunningState::running;
    return mayRunUnseen(listing.unreadProcesses, listing.unreadNames, app) ? RunningState::unknown : RunningState::notRunning;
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

// Polls up to `polls` times; notRunning once no matching application is
// left, else what the last poll saw.
RunningState waitUntilGone(const AppInfo& app, const QString& resolved, int polls, const std::stop_token& stop)
{
    RunningState state = RunningState::running;
    for (int i = 0; i < polls; ++i) {
        pollPause(stop);
        state = stateIn(RunningApplications::listing(), app, resolved, true);
        if (state == RunningState::notRunning)
            break;
    }
    return state;
}

void throwFor(RunningState state)
{
    if (state == RunningState::unknown)
        throw ProcessError::unreadable();
    if (state == RunningState::running)
        throw ProcessError::stillRunning();
}

} // namespace

QString ProcessError::description() const
{
    if (m_case == Case::unreadable)
        return QStringLiteral("Some of your processes could not be read, so whether the app is still running is not known.");
    return QStringLiteral("The app is still running after a normal quit request.");
}

namespace detail {

bool matches(const RunningApplications::RunningApplication& entry, const AppInfo& app, bool includeExecutable)
{
    return matchesResolved(entry, app, RunningAppMatch::resolvedPath(app.path), includeExecutable);
}

} // namespace detail

RunningState runningState(const AppInfo& app)
{
    const QString resolved = RunningAppMatch::resolvedPath(app.path);
    const RunningState listed = stateIn(RunningApplications::listing(), app, resolved, false);
    if (listed == RunningState::running)
        return listed;
    const auto read = ResourceReader::processListing({});
    if (std::any_of(read.processes.begin(), read.processes.end(), [&](const auto& process) {
            return RunningAppMatch::contains(process.path, app.path) || RunningAppMatch::contains(process.path, resolved);
        }))
        return RunningState::running;
    return listed == RunningState::unknown || mayRunUnseen(read.unread, read.unreadNames, app) ? RunningState::unknown
                                                                                                : RunningState::notRunning;
}

bool isAppRunning(const AppInfo& app)
{
    return runningState(app) != RunningState::notRunning;
}

void quitApp(const AppInfo& app, bool allowForceQuit, std::stop_token stop)
{
    const QString resolved = RunningAppMatch::resolvedPath(app.path);
    const auto listing = RunningApplications::listing();
    QList<RunningApplications::RunningApplication> quitSet;
    for (const auto& entry : listing.applications) {
        if (matchesResolved(entry, app, resolved, true))
            quitSet << entry;
    }
    if (quitSet.isEmpty()) {
        // Not seen; where processes could not be read it may still run.
        if (mayRunUnseen(listing.unreadProcesses, listing.unreadNames, app))
            throw ProcessError::unreadable();
        return;
    }
    for (const auto& entry : quitSet)
        RunningApplications::terminate(entry);
    RunningState state = waitUntilGone(app, resolved, 30, stop);
    if (state == RunningState::notRunning)
        return;
    if (!allowForceQuit)
        throwFor(state);
    for (const auto& entry : quitSet)
        RunningApplications::forceTerminate(entry);
    throwFor(waitUntilGone(app, resolved, 20, stop));
}

} // namespace sorvane::ProcessController
