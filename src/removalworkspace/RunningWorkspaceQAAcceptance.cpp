/*
 * Runs a fixed series of checks on the running-app rules, the model's running list, a startup
 * item's text and the proxy guidance when a command-line switch asks for it. runIfRequested looks
 * for the switch, provides an application object if there is none, and calls run, which prints a
 * line per check and stops at the first failure. Its status is 0 when every check passed,
 * otherwise 1 to 9. The model checks share one AppModel and build on each other, so their order
 * counts.
 */
#include "removalworkspace/RunningWorkspaceQAAcceptance.h"

#include "network/ConnectionCheckReport.h"
#include "network/ProxyResetGuidance.h"
#include "network/ProxyServiceSnapshot.h"

#include "core/AppInfo.h"
#include "core/AppLanguage.h"
#include "core/LaunchAgentInfo.h"
#include "core/RunningAppMatch.h"
#include "model/AppModel.h"
#include "platform/Locations.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <memory>
#include <utility>
#include <vector>

namespace sorvane::RunningWorkspaceQAAcceptance {

namespace {

const QString switchName = QStringLiteral("--running-workspace-qa");

LaunchAgentInfo testAgent(const QString& appPath)
{
    return {QStringLiteral("test.agent"), QStringLiteral("test.agent"), QStringLiteral("/tmp/test.agent.plist"),
            appPath + QStringLiteral("/Contents/MacOS/Test"), true, true, false, std::nullopt,
            LaunchItemRuntimeState::notDetected};
}

// The path serves as the id too, and the name is its last part with the suffix, so
// /Applications/Running.app gives Running.app; no such file has to exist. Fixtures share one
// bundle identifier by default and differ by path.
AppInfo fixture(const QString& path, bool running, bool isProtected = false, bool startup = false,
                const QString& bundleID = QStringLiteral("test.running"))
{
    AppInfo app;
    app.id = path;
    app.name = QFileInfo(path).fileName();
    app.bundleIdentifier = bundleID;
    app.version = QStringLiteral("1");
    app.path = path;
    app.isRunning = running;
    app.isProtected = isProtected;
    if (startup)
        app.launchAgents = {testAgent(path)};
    app.diskSizeComplete = true;
    return app;
}

QStringList runningNames(const AppModel& model)
{
    QStringList names;
    for (const AppInfo& app : model.runningApps())
        names.append(app.name);
    return names;
}

// One check of a later stage: its pass line, or its fail line and status.
struct Outcome {
    const char* passLine;
    const char* failLine;
    int status;
};

int run(const std::optional<ProxyGuidanceChecks>& proxyGuidance, QTextStream& out)
{
    // Flushed line by line, so what was printed is not lost if a later check crashes.
    auto print = [&out](const QString& line) { out << line << '\n' << Qt::flush; };

    // Stage 1: the basic rules, all evaluated before any is reported.
    const QString ownBundle = platform::Locations::mainBundlePath();
    // Neither the name nor the path holds Chinese text, so the Chinese search below can only
    // succeed through a localized name.
    const AppInfo weChat = fixture(QStringLiteral("/Applications/WeChat.app"), false, false, false,
                                   QStringLiteral("com.tencent.xinWeChat"));
    // Test.app.other begins with Test.app as text, so a bare prefix comparison would fail the
    // second check. The two checks on the current app use the same default bundle identifier, so
    // the path has to tell them apart.
    const std::vector<std::pair<QString, bool>> basics = {
        {QStringLiteral("bundle executable matches"),
         RunningAppMatch::contains(QStringLiteral("/Applications/Test.app/Contents/MacOS/Test"),
                                   QStringLiteral("/Applications/Test.app"))},
        {QStringLiteral("similar bundle name does not match"),
         !RunningAppMatch::contains(QStringLiteral("/Applications/Test.app.other/Contents/MacOS/Test"),
                                    QStringLiteral("/Applications/Test.app"))},
        {QStringLiteral("normalized paths match"),
         RunningAppMatch::contains(QStringLiteral("/Applications/./Test.app/Contents/MacOS/Test"),
                                   QStringLiteral("/Applications/Test.app"))},
        {QStringLiteral("current app is recognized"),
         RunningAppMatch::isCurrentApplication(fixture(ownBundle, true))},
        {QStringLiteral("other copy is not current app"),
         !RunningAppMatch::isCurrentApplication(fixture(QStringLiteral("/Applications/Other.app"), true))},
        {QStringLiteral("network app classifier recognizes VPN app"),
         fixture(QStringLiteral("/Applications/Karing.app"), false).isNetworkRelated()},
        {QStringLiteral("ordinary app is not classified as network app"),
         !fixture(QStringLiteral("/Applications/NotesClone.app"), false).isNetworkRelated()},
        {QStringLiteral("localized Chinese app name is searchable"), weChat.matchesSearch(QStringLiteral("微信"))},
        {QStringLiteral("English app name remains searchable"), weChat.matchesSearch(QStringLiteral("WeChat"))},
    };
    for (const auto& [name, passed] : basics) {
        if (!passed) {
            print(QStringLiteral("FAIL: ") + name);
            return 1;
        }
        print(QStringLiteral("PASS: ") + name);
    }

    // Stage 2: the model's running list, fed with given process lists.
    AppModel model;
    // Only the first may be listed: the second has a launch agent but does not run, the third runs
    // but is protected.
    model.setApps({fixture(QStringLiteral("/Applications/Running.app"), true),
                   fixture(QStringLiteral("/Applications/StartupOnly.app"), false, false, true),
                   fixture(QStringLiteral("/System/Applications/System.app"), true, true)});
    if (runningNames(model) != QStringList {QStringLiteral("Running.app")}) {
        print(QStringLiteral("FAIL: running list includes startup-only or protected apps"));
        return 2;
    }
    print(QStringLiteral("PASS: startup-only and system apps are excluded"));

    // Selected so that the exit check below can see whether the selected app follows the running
    // state as well.
    model.setSelectedApp(model.apps().first());
    // The executable lies in the bundle of Running.app and the last value, its memory, is 0: the
    // app has to stay in the list on the strength of the path alone.
    model.refreshRunningApps(QList<RunningProcessEntry> {{123, QStringLiteral("/Applications/Running.app/Contents/MacOS/Running"), 0}});
    const QList<AppInfo> afterZero = model.runningApps();
    if (afterZero.size() != 1 || afterZero.first().memoryBytes != 0) {
        print(QStringLiteral("FAIL: zero readable memory was treated as not running"));
        return 3;
    }
    print(QStringLiteral("PASS: process with unreadable/zero memory remains running"));

    model.refreshRunningApps(QList<RunningProcessEntry> {});
    // The selection has to survive the exit with isRunning turned off. A dropped selection fails
    // as well, and testing for it first keeps an empty one from being read.
    if (!model.runningApps().isEmpty() || !model.selectedApp() || model.selectedApp()->isRunning) {
        print(QStringLiteral("FAIL: exited app or selection remains stale"));
        return 4;
    }
    print(QStringLiteral("PASS: exit clears list and selected-app status"));

    model.refreshRunningApps(QList<RunningProcessEntry> {{124, QStringLiteral("/Applications/StartupOnly.app/Contents/MacOS/Test"), 128}});
    // An exact comparison: StartupOnly.app must have come in, and Running.app, which has no
    // process in this list, must stay out.
    if (runningNames(model) != QStringList {QStringLiteral("StartupOnly.app")}) {
        print(QStringLiteral("FAIL: newly launched app is missing"));
        return 5;
    }
    print(QStringLiteral("PASS: newly launched known app appears"));

    // Stage 3: a running startup item is explained to the user.
    const LaunchAgentInfo running {QStringLiteral("qa.running"), QStringLiteral("qa.running"),
                                   QStringLiteral("/tmp/qa.running.plist"), QStringLiteral("/tmp/qa-running"),
                                   false, true, false, std::nullopt, LaunchItemRuntimeState::running};
    if (!running.runtimeText(rawValue(AppLanguage::simplifiedChinese)).contains(QStringLiteral("正在运行"))) {
        print(QStringLiteral("FAIL: exact runtime state is not explained"));
        return 6;
    }
    print(QStringLiteral("PASS: exact helper runtime state has user-facing evidence"));

    // Stage 4: the proxy guidance. Without it this build cannot vouch for it.
    if (!proxyGuidance || !proxyGuidance->workingProxiedIsHealthy || !proxyGuidance->failedProxiedIsRecommended
        || !proxyGuidance->directHasNoProxy) {
        // Shares status 7 with the first proxy check; the printed line tells them apart. Calling
        // an empty std::function throws, so all three are tested before any is called.
        print(QStringLiteral("FAIL: proxy guidance is not available in this build"));
        return 7;
    }
    // Unlike the basic rules these are kept as functions and called one at a time in the loop, so
    // a failure leaves the later ones uncalled.
    const std::vector<std::pair<std::function<bool()>, Outcome>> proxyChecks = {
        {proxyGuidance->workingProxiedIsHealthy,
         {"PASS: a working proxied connection does not recommend reset",
          "FAIL: a working proxied connection was presented as needing repair", 7}},
        {proxyGuidance->failedProxiedIsRecommended,
         {"PASS: a failed proxied connection recommends reset review",
          "FAIL: a failed proxied connection did not recommend review", 8}},
        {proxyGuidance->directHasNoProxy,
         {"PASS: a direct connection does not expose proxy reset",
          "FAIL: a direct connection exposed an irrelevant proxy reset", 9}},
    };
    for (const auto& [check, outcome] : proxyChecks) {
        if (!check()) {
            print(QString::fromUtf8(outcome.failLine));
            return outcome.status;
        }
        print(QString::fromUtf8(outcome.passLine));
    }
    return 0;
}

} // namespace

std::optional<int> runIfRequested(const QStringList& arguments, const std::optional<ProxyGuidanceChecks>& proxyGuidance,
                                  QTextStream& out)
{
    // The whole argument has to equal the switch. An empty result says that no checks were asked
    // for, which differs from 0, the status of a passed run.
    if (!arguments.contains(switchName))
        return std::nullopt;
    // The model reads its settings through the application object.
    std::unique_ptr<QCoreApplication> ownApplication;
    if (!QCoreApplication::instance()) {
        // QCoreApplication refers to argc and argv for as long as it lives, so they are static and
        // outlast this block.
        static int argc = 1;
        static char name[] = "Sorvane";
        static char* argv[] = {name, nullptr};
        ownApplication = std::make_unique<QCoreApplication>(argc, argv);
        // QSettings built without arguments finds its store by these names, so they are set before
        // run creates the model. An application that already exists keeps its own.
        QCoreApplication::setOrganizationName(QStringLiteral("Sorvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
    }
    return run(proxyGuidance, out);
}

ProxyGuidanceChecks standardProxyGuidanceChecks()
{
    using Step = ConnectionCheckReport::StepState;
    // A primary Wi-Fi service with an HTTPS proxy switched on and values stored.
    const ProxyServiceSnapshot proxied {QStringLiteral("qa-wifi"), QStringLiteral("Wi-Fi"), QStringLiteral("IEEE80211"),
                                        true, true, {QStringLiteral("HTTPS")}, true};
    ProxyServiceSnapshot direct = proxied;
    direct.activeProxyKinds.clear();
    direct.hasSavedProxyValues = false;
    const auto verdict = [](const ProxyServiceSnapshot& service, Step dns, Step https) {
        return ProxyResetGuidances::evaluate(service, ConnectionCheckReport {dns, https, std::nullopt});
    };
    // The lambdas copy what they use, since they are called after this function has returned. The
    // second and third get the same report, DNS passed and HTTPS failed, so the service alone
    // makes the difference between recommended and noProxy.
    return {
        [=] { return verdict(proxied, Step::passed, Step::passed) == ProxyResetGuidance::healthy; },
        [=] { return verdict(proxied, Step::passed, Step::failed) == ProxyResetGuidance::recommended; },
        [=] { return verdict(direct, Step::passed, Step::failed) == ProxyResetGuidance::noProxy; },
    };
}

std::optional<int> runIfRequested(const QStringList& arguments, const std::optional<ProxyGuidanceChecks>& proxyGuidance)
{
    QTextStream out(stdout);
    return runIfRequested(arguments, proxyGuidance, out);
}

} // namespace sorvane::RunningWorkspaceQAAcceptance
