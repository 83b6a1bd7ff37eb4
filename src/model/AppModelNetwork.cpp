/*
 * Checks the network, clears the desktop proxy setting and restarts applications so that they open
 * fresh network sessions. The public methods first set a "checking" or busy state, then start a
 * coroutine that waits without blocking the GUI thread and stores the result through a setter.
 * Slow work runs detached on captured copies. A restart goes through a fixed chain: find the
 * process, ask it to quit, wait until it is gone, launch it, pause, and inspect the network again.
 * The proxy reset is different, as it does its work directly in the call and then re-reads the
 * settings.
 */
#include "model/AppModel.h"

#include "core/AppLanguage.h"
#include "network/AppConnectionCheckService.h"
#include "network/ConnectionCheckService.h"
#include "network/ProxyResetService.h"
#include "network/RunningAppNetworkService.h"
#include "platform/ProcessTable.h"
#include "platform/RunningApplications.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

namespace sorvane {

namespace {

// Resumes the coroutine on the GUI thread after the delay.
struct Delay {
    // Also the timer's context object: if it is destroyed before the delay ends, Qt drops the
    // timer and the callback does not run.
    QObject* guard;
    int milliseconds;
    // Always suspends, so even a delay of 0 ms goes through the event loop.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        // The QPointer turns null when the object dies, which lets resumeOnGuiThread tell a living
        // guard from a dead one without touching freed memory.
        const QPointer<QObject> guarded(guard);
        QTimer::singleShot(milliseconds, guard, [guarded, handle] { ModelTask::resumeOnGuiThread(guarded, handle); });
    }
    void await_resume() const noexcept {}
};

} // namespace

// Turns readings already taken into a message, a page to open and the data to show; it reads and
// changes nothing itself. The order of the cases matters: an unreadable proxy state wins even if
// the web check passed, and a passed check wins even if a proxy is still set.
AppModelServices::NetworkRecheck AppModel::networkRecheck(const std::optional<QList<ProxyServiceSnapshot>>& services,
                                                          const ConnectionCheckReport& report, const QString& language)
{
    const auto pick = [&](const char* english, const char* chinese) {
        return pickText(language, QString::fromUtf8(english), QString::fromUtf8(chinese));
    };
    if (!services)
        return {pick("Network recheck: the current proxy state could not be read. No settings were changed; you can "
                     "run the check again in Restore Direct Connection.",
                     "网络复查：无法读取当前网络代理状态，没有修改任何设置。可在“恢复直连”中手动重新检查。"),
                SidebarItem::proxyReset, std::nullopt, std::nullopt};
    // Only the https step decides. No page is suggested here, while the services and report are
    // still handed on for display.
    if (report.https == ConnectionCheckReport::StepState::passed)
        return {pick("Network recheck: secure web access works. No proxy settings were changed automatically.",
                     "网络复查：安全网页连接正常，没有自动修改任何代理设置。"),
                std::nullopt, services, report};
    // Both conditions must hold for one and the same service. A proxy left on a secondary
    // connection while the primary one is clear leads to the last message, not to this one.
    const bool primaryNeedsReset = std::any_of(services->cbegin(), services->cend(), [](const ProxyServiceSnapshot& s) {
        return s.isPrimary && s.needsReset();
    });
    if (primaryNeedsReset)
        return {pick("Network recheck: the primary connection still has a system proxy and the secure-web check failed. "
                     "Review Restore Direct Connection; Sorvane did not change settings automatically.",
                     "网络复查：当前主要连接仍保留系统代理，且安全网页检测失败。请打开“恢复直连”核对；Sorvane 没有自动修改设置。"),
                SidebarItem::proxyReset, services, report};
    return {pick("Network recheck: no removable system proxy was found, but the secure-web check failed. DNS, routing, "
                 "configuration profiles, or system extensions may also be involved.",
                 "网络复查：未发现可清除的系统代理，但安全网页检测失败。问题也可能来自 DNS、路由、配置描述文件或系统扩展。"),
            SidebarItem::proxyReset, services, report};
}

void AppModel::refreshProxySettings()
{
    // The list and the error are set as a pair: success clears an older error, and failure empties
    // the list so that old services are not shown beside a new error.
    try {
        setProxyServices(ProxyResetService::inspectCurrentLocation());
        setProxyInspectionError(std::nullopt);
    } catch (const ProxyResetError& error) {
        setProxyServices({});
        setProxyInspectionError(error.description());
    }
}

QFuture<void> AppModel::checkProxyConnection()
{
    // Set before the task starts, so a result from an earlier check is no longer shown while this
    // one runs.
    setProxyConnectionCheck(ConnectionCheckReport::checking());
    return checkProxyConnectionTask().future();
}

ModelTask AppModel::checkProxyConnectionTask()
{
    // Awaited on this thread: no worker waits for another.
    const QFuture<ConnectionCheckReport> check = ConnectionCheckService::run();
    // The void copy shares its state with the typed future and serves only for waiting. The typed
    // one is kept because the report is read from it.
    auto done = ModelTask::finished(this, QFuture<void>(check));
    co_await done;
    // The future has finished by now, so result() returns at once and does not block the GUI
    // thread.
    setProxyConnectionCheck(check.result());
}

QFuture<void> AppModel::checkSelectedAppConnection()
{
    // One copy feeds both the "checking" state and the task, so both speak of the same profile
    // even if the selection changes during the check.
    const AppConnectionProfile profile = m_selectedAppConnectionProfile;
    setAppConnectionCheck(AppConnectionCheckReport::checking(profile));
    return checkSelectedAppConnectionTask(profile).future();
}

ModelTask AppModel::checkSelectedAppConnectionTask(AppConnectionProfile profile)
{
    const QFuture<AppConnectionCheckReport> probes = AppConnectionCheckService::run(profile);
    auto done = ModelTask::finished(this, QFuture<void>(probes));
    co_await done;
    setAppConnectionCheck(probes.result());
}

void AppModel::selectAppConnectionProfile(AppConnectionProfile profile)
{
    setSelectedAppConnectionProfile(profile);
    // A result belongs to the profile it was made for, so choosing a profile puts the check back
    // to idle.
    setAppConnectionCheck(AppConnectionCheckReport::idle(profile));
}

void AppModel::runFullNetworkCheck()
{
    // The proxy settings are read within this call, while the two later checks are only started:
    // their futures are not awaited, and both may still be running on return.
    refreshProxySettings();
    setAppConnectionCheck(AppConnectionCheckReport::idle(m_selectedAppConnectionProfile));
    checkProxyConnection();
    refreshRunningAppNetwork();
}

QList<RunningAppNetworkTarget> AppModel::runningAppNetworkTargets()
{
    namespace Running = platform::RunningApplications;
    QList<RunningAppNetworkTarget> targets;
    for (const Running::RunningApplication& app : Running::list()) {
        // Drops entries without a usable process id or bundle path, and those isRegular rejects;
        // the bundle path is needed later to launch the application again.
        if (app.processIdentifier <= 0 || app.bundlePath.isEmpty() || !Running::isRegular(app.bundlePath))
            continue;
        QString name = app.localizedName.trimmed();
        // A null name and an empty one are treated differently: null becomes "Unknown app", while
        // a name of only spaces is trimmed to nothing and the entry is skipped.
        if (app.localizedName.isNull())
            name = QStringLiteral("Unknown app");
        if (name.isEmpty())
            continue;
        // Bundle identifier and process id form the id: "org.example.editor" with process 4210
        // gives "org.example.editor-4210". Two copies of one application thus stay apart.
        // restartAppForNetwork builds the same string, so both must change together.
        targets.append({app.bundleIdentifier + QLatin1Char('-') + QString::number(app.processIdentifier), name,
                        app.bundleIdentifier, app.bundlePath, qint32(app.processIdentifier)});
    }
    return targets;
}

QFuture<void> AppModel::refreshRunningAppNetwork()
{
    // One inspection at a time. A caller that comes during a run gets a finished future, which
    // does not mean that the running inspection is done.
    if (m_isInspectingRunningAppNetwork)
        return QtFuture::makeReadyFuture();
    const QList<RunningAppNetworkTarget> targets = runningAppNetworkTargets();
    setIsInspectingRunningAppNetwork(true);
    return refreshRunningAppNetworkTask(targets).future();
}

ModelTask AppModel::refreshRunningAppNetworkTask(QList<RunningAppNetworkTarget> targets)
{
    auto inspection = ModelTask::detached(this, QThread::LowPriority,
                                          [targets] { return RunningAppNetworkService::inspect(targets); });
    const RunningAppNetworkReport report = co_await inspection;
    // The report is stored before the flag is cleared, so whoever reacts to the end of the
    // inspection finds the new data.
    setRunningAppNetworkReport(report);
    setIsInspectingRunningAppNetwork(false);
}

QFuture<void> AppModel::restartAppForNetwork(RunningAppNetworkSnapshot snapshot)
{
    namespace Running = platform::RunningApplications;
    // found points into this list, so the list must live until the process id and start time have
    // been passed on below.
    const QList<Running::RunningApplication> running = Running::list();
    // The very instance the snapshot was taken of, else any running copy of the bundle.
    auto found = std::find_if(running.cbegin(), running.cend(), [&](const Running::RunningApplication& app) {
        return app.bundleIdentifier + QLatin1Char('-') + QString::number(app.processIdentifier) == snapshot.id;
    });
    if (found == running.cend()) {
        found = std::find_if(running.cbegin(), running.cend(), [&](const Running::RunningApplication& app) {
            // The check for an empty identifier keeps applications without one from matching each
            // other. For these only the bundle path counts.
            return (!snapshot.bundleIdentifier.isEmpty() && app.bundleIdentifier == snapshot.bundleIdentifier)
                || app.bundlePath == snapshot.bundlePath;
        });
    }
    const auto warn = [this](const QString& text) {
        presentAction(text, ActionResultKind::warning, std::nullopt, std::nullopt, std::nullopt);
    };
    if (found == running.cend()) {
        warn(snapshot.name + QStringLiteral(" is no longer running. Refresh the network snapshot and try again."));
        return QtFuture::makeReadyFuture();
    }
    // A refused request ends here, before any waiting, and nothing is launched.
    if (!Running::terminate(*found)) {
        warn(QStringLiteral("Sorvane could not close ") + snapshot.name
             + QStringLiteral(". Save your work, quit it normally, then reopen it to refresh its network session."));
        return QtFuture::makeReadyFuture();
    }
    return restartAppForNetworkTask(snapshot, found->processIdentifier, found->startMicroseconds).future();
}

ModelTask AppModel::restartAppForNetworkTask(RunningAppNetworkSnapshot snapshot, qint64 processIdentifier,
                                             quint64 startMicroseconds)
{
    namespace Running = platform::RunningApplications;
    Running::RunningApplication quitting;
    quitting.processIdentifier = pid_t(processIdentifier);
    // Process ids are reused by the system. The start time tells the process that was asked to
    // quit from a later one with the same number.
    quitting.startMicroseconds = startMicroseconds;
    // Opening the bundle while the old process still runs would start a second
    // instance, or none at all once the old one finishes quitting.
    auto quit = ModelTask::detached(this, QThread::LowPriority, [quitting] {
        const QDeadlineTimer deadline(restartQuitTimeoutMs);
        // Polls every 50 ms until the process is gone or the deadline passes. The state is read
        // once more after the loop, so a process that quit during the last sleep still counts as
        // gone.
        while (Running::isRunning(quitting) && !deadline.hasExpired())
            QThread::msleep(50);
        return !Running::isRunning(quitting);
    });
    const bool hasQuit = co_await quit;
    if (!hasQuit) {
        presentAction(snapshot.name
                          + QStringLiteral(" did not quit in time, so Sorvane did not reopen it. Quit it normally, then "
                                           "reopen it to refresh its network session."),
                      ActionResultKind::warning, std::nullopt, std::nullopt, std::nullopt);
        co_return;
    }
    QString error;
    if (!Running::launch(snapshot.bundlePath, &error)) {
        presentAction(QStringLiteral("Sorvane could not reopen ") + snapshot.name + QStringLiteral(": ") + error,
                      ActionResultKind::warning, std::nullopt, std::nullopt, std::nullopt);
        co_return;
    }
    // Waits 900 ms after the launch before looking again, as a new process needs a moment to
    // appear and open connections. The targets are listed after the pause, so the new process id
    // can be picked up.
    co_await Delay {this, 900};
    // Awaiting the refresh makes the future of the restart finish only after the new inspection.
    // If one is already running, the refresh returns a finished future and the task ends without
    // starting another.
    auto refresh = ModelTask::finished(this, refreshRunningAppNetwork());
    co_await refresh;
}

void AppModel::resetProxySettings()
{
    if (m_proxyResetInProgress)
        return;
    setProxyResetInProgress(true);
    const auto pick = [this](const QString& english, const QString& chinese) {
        return pickText(m_language, english, chinese);
    };
    try {
        const ProxyResetResult result = ProxyResetService::resetCurrentConnection();
        // The settings are read again after the reset and also in the catch below, so the page
        // shows what is really in force and not what the reset was expected to leave.
        refreshProxySettings();
        // Only started here; the success message below tells about the setting and does not wait
        // for the connection check.
        checkProxyConnection();
        // The desktop keeps one proxy setting for every connection: the message
        // names that setting, not one connection.
        const QString message = result.resetServiceNames.isEmpty()
            ? pick(QStringLiteral("Your desktop's proxy setting had nothing to clear."),
                   QStringLiteral("本桌面的代理设置没有需要清除的内容。"))
            : pick(QStringLiteral("Cleared your desktop's proxy setting. Every network connection of your account now uses "
                                  "a direct route; reconnect your VPN or proxy app when you need it."),
                   QStringLiteral("已清除本桌面的代理设置。你的账户的所有网络连接现在都会直连；需要代理时，请重新连接 VPN 或代理应用。"));
        presentAction(message, ActionResultKind::success, std::nullopt, std::nullopt, std::nullopt);
    } catch (const ProxyResetError& error) {
        refreshProxySettings();
        presentAction(error.description(), ActionResultKind::failure, std::nullopt, std::nullopt, std::nullopt);
    }
    setProxyResetInProgress(false);
}

} // namespace sorvane
