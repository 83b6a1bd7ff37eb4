#include "ModelFixtures.h"

#include "network/HttpsProbe.h"
#include "network/NetworkHosts.h"
#include "platform/AdministratorApproval.h"
#include "platform/RunningApplications.h"
#include "support/FixtureApp.h"
#include "support/network/LocalHttpsServer.h"
#include "support/network/NetworkMachine.h"

namespace sorvane::test {
namespace {

using Step = ConnectionCheckReport::StepState;

// The model's network members over the real services: a laid-out network, the
// desktop proxy in the isolated home, and the product host answered by a local
// HTTPS server.
class AppModelNetworkTest : public ModelTest {
protected:
    // The order is fixed by what each step needs: the isolated folders come first, the certificate
    // authority signs for the server, and the server's port goes into the probe settings.
    void SetUp() override
    {
        ModelTest::SetUp();
        NetworkMachine::layOut(env().systemRoot());
        QString error;
        m_authority = TestAuthority::make(env().tempDir() + QStringLiteral("/authority"), &error);
        ASSERT_TRUE(m_authority.isValid()) << error.toStdString();
        // The status is read when a request arrives, not when the server is made, so a test can
        // change m_status between two checks.
        m_server = std::make_unique<LocalHttpsServer>(m_authority, [this](const QString&) { return m_status; });
        HttpsProbe::Settings settings;
        settings.port = m_server->port();
        settings.extraAuthorities = {m_authority.authority};
        // Only the loopback address counts as resolvable. Together with the alias below, which
        // sends the product host to that address, the check stays on this machine.
        settings.resolver = [](const QString& host) { return host == QLatin1String("127.0.0.1"); };
        settings.hostAliases = {{NetworkHosts::productWebSite(), QStringLiteral("127.0.0.1")}};
        m_probes = std::make_unique<HttpsProbe::ScopedSettings>(settings);
    }
    void TearDown() override
    {
        // The settings are withdrawn before the server stops, so no probe is pointed at a port
        // that nobody answers.
        m_probes.reset();
        m_server.reset();
        ModelTest::TearDown();
    }
    // The result is false if the future is still running after 30 seconds, so callers have to
    // assert it.
    static bool finished(const QFuture<void>& future)
    {
        return waitUntil([&] { return future.isFinished(); }, 30000);
    }

    int m_status = 200;
    TestAuthority m_authority;
    std::unique_ptr<LocalHttpsServer> m_server;
    std::unique_ptr<HttpsProbe::ScopedSettings> m_probes;
};

TEST_F(AppModelNetworkTest, FullCheckPublishesServicesTheCheckAndTheRunningAppsOnce)
{
    ASSERT_TRUE(NetworkMachine::setManualHttpsProxy());
    auto model = makeModel();
    model->selectAppConnectionProfile(AppConnectionProfile::chatGPTCodex);
    // A check is left open on purpose: the full run must put it back to idle and not leave it
    // showing as in progress.
    model->setAppConnectionCheck(AppConnectionCheckReport::checking(AppConnectionProfile::chatGPTCodex));
    model->runFullNetworkCheck();
    ASSERT_EQ(model->proxyServices().size(), 2);
    EXPECT_TRUE(model->proxyServices()[0].isPrimary);
    // No event has been processed since the call, so the services must already be stored and the
    // checks marked as started.
    EXPECT_EQ(model->proxyConnectionCheck(), ConnectionCheckReport::checking());
    EXPECT_EQ(model->appConnectionCheck(), AppConnectionCheckReport::idle(AppConnectionProfile::chatGPTCodex));
    EXPECT_TRUE(model->isInspectingRunningAppNetwork());
    // A second inspection request while one runs is dropped.
    EXPECT_TRUE(model->refreshRunningAppNetwork().isFinished());

    // The connection check and the inspection end independently, so both are waited for before
    // their results are read.
    ASSERT_TRUE(waitUntil([&] {
        return !model->isInspectingRunningAppNetwork() && model->proxyConnectionCheck().https != Step::checking;
    }, 30000));
    EXPECT_EQ(model->proxyConnectionCheck(), (ConnectionCheckReport {Step::passed, Step::passed, std::nullopt}));
    EXPECT_FALSE(model->runningAppNetworkReport().errorMessage);
}

TEST_F(AppModelNetworkTest, OverlappingChecksEachStoreTheirReport)
{
    auto model = makeModel();
    m_status = 500;
    const QFuture<void> first = model->checkProxyConnection();
    // The first check has to end before the status changes, or the server could already answer it
    // with 204.
    ASSERT_TRUE(finished(first));
    EXPECT_EQ(model->proxyConnectionCheck().https, Step::failed);
    m_status = 204;
    const QFuture<void> second = model->checkProxyConnection();
    const QFuture<void> third = model->checkProxyConnection();
    ASSERT_TRUE(finished(second) && finished(third));
    EXPECT_EQ(model->proxyConnectionCheck().https, Step::passed);
    // One request came from the first check and one from each overlapping check, 1 + 2 = 3. Calls
    // made while another runs are neither merged nor dropped.
    EXPECT_EQ(m_server->requestCount(), 3);
}

TEST_F(AppModelNetworkTest, ResetReportsSuccessOrTheErrorAndAlwaysReadsTheServicesAgain)
{
    const struct {
        QString language;
        bool approve;
        ActionResultKind kind;
        QString message;
    } cases[] = {
        {QStringLiteral("English"), true, ActionResultKind::success,
         // The desktop's one proxy setting is what changed, not one connection.
         QStringLiteral("Cleared your desktop's proxy setting. Every network connection of your account now uses a direct "
                        "route; reconnect your VPN or proxy app when you need it.")},
        {QStringLiteral("简体中文"), true, ActionResultKind::success,
         QStringLiteral("已清除本桌面的代理设置。你的账户的所有网络连接现在都会直连；需要代理时，请重新连接 VPN 或代理应用。")},
        {QStringLiteral("English"), false, ActionResultKind::failure,
         QStringLiteral("Your approval is required to clear your desktop's proxy setting.")},
    };
    for (const auto& c : cases) {
        // An approved round clears the setting, so it has to be made again for each case. The
        // ASSERT on needsReset() confirms that there is something to clear.
        ASSERT_TRUE(NetworkMachine::setManualHttpsProxy());
        auto model = makeModel();
        model->setLanguage(c.language);
        model->refreshProxySettings();
        ASSERT_TRUE(model->proxyServices()[0].needsReset());
        // The approval is answered by the case itself, so no dialog comes up. The override lasts
        // until the end of the round.
        platform::AdministratorApproval::ScopedOverride approval([&](const QString&) { return c.approve; });
        model->resetProxySettings();
        EXPECT_FALSE(model->proxyResetInProgress());
        EXPECT_EQ(model->actionMessage(), c.message);
        EXPECT_EQ(model->actionResultKind(), c.kind);
        EXPECT_TRUE(model->showActionAlert());
        // The services are read again in both outcomes: after an approval nothing is left to
        // reset, and after a refusal the proxy is still there.
        EXPECT_EQ(model->proxyServices()[0].needsReset(), !c.approve);
        // Success checks the connection again; failure leaves the check alone.
        EXPECT_EQ(model->proxyConnectionCheck() == ConnectionCheckReport::checking(), c.approve);
        // The recheck after a success is given time to end before the model is destroyed. After a
        // refusal the condition already holds and the wait returns at once.
        waitUntil([&] { return model->proxyConnectionCheck() != ConnectionCheckReport::checking(); }, 30000);
    }
}

// The function works from its arguments alone, so neither a model nor the network fixture is
// needed.
TEST(AppModelNetworkRecheck, MessageAndDestinationFollowTheInspectionAndTheCheck)
{
    const ProxyServiceSnapshot proxied {QStringLiteral("eth0"), QStringLiteral("Ethernet (eth0)"), QStringLiteral("Ethernet"),
                                        true, true, {QStringLiteral("HTTPS")}, true};
    // The copy differs only in having no active proxy and no saved values, which is what leads to
    // the "no removable system proxy" wording.
    ProxyServiceSnapshot direct = proxied;
    direct.activeProxyKinds.clear();
    direct.hasSavedProxyValues = false;
    const ConnectionCheckReport passed {Step::passed, Step::passed, std::nullopt};
    const ConnectionCheckReport failed {Step::passed, Step::failed, QStringLiteral("x")};
    // The order of decisions shows in the rows: unreadable services come first, even with a passed
    // check. A passed check then wins over a proxy that is still set. Only after a failure does
    // the proxy decide the wording.
    const struct {
        std::optional<QList<ProxyServiceSnapshot>> services;
        ConnectionCheckReport report;
        QString language;
        QString start;
        bool destination;
    } cases[] = {
        {std::nullopt, passed, QStringLiteral("English"), QStringLiteral("Network recheck: the current proxy state could not be read."), true},
        {QList {proxied}, passed, QStringLiteral("English"), QStringLiteral("Network recheck: secure web access works."), false},
        {QList {proxied}, failed, QStringLiteral("English"), QStringLiteral("Network recheck: the primary connection still has a system proxy"), true},
        {QList {direct}, failed, QStringLiteral("English"), QStringLiteral("Network recheck: no removable system proxy was found"), true},
        {QList {direct}, failed, QStringLiteral("简体中文"), QStringLiteral("网络复查：未发现可清除的系统代理"), true},
    };
    for (const auto& c : cases) {
        const AppModelServices::NetworkRecheck recheck = AppModel::networkRecheck(c.services, c.report, c.language);
        // Only the start is compared, because the message may go on with further text.
        EXPECT_TRUE(recheck.message.startsWith(c.start)) << recheck.message.toStdString();
        EXPECT_EQ(recheck.destination.has_value(), c.destination) << c.start.toStdString();
        EXPECT_EQ(recheck.services, c.services);
        // Without services the check isn't handed on either, even though one was passed in.
        EXPECT_EQ(recheck.report.has_value(), c.services.has_value());
    }
}

class AppModelRestartTest : public ModelTest {};

TEST_F(AppModelRestartTest, ReopenQuitsThatInstanceWaitsAndStartsTheBundleExecutable)
{
    namespace Running = platform::RunningApplications;
    const QString bundle = env().home() + QStringLiteral("/Applications/Net Fixture.app");
    const QString executable =
        makeFixtureApp(bundle, QStringLiteral("Net Fixture"),
                       {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("test.net.reopen")},
                        {QStringLiteral("CFBundleName"), QStringLiteral("Net Fixture")},
                        {QStringLiteral("CFBundleExecutable"), QStringLiteral("Net Fixture")}},
                       QStringLiteral(SORVANE_LOOPBACK_CLIENT));
    OwnedProcesses processes;
    const qint64 pid = processes.start(executable, {});
    // A started process may take a moment to be listed, so the test waits for this very pid to
    // turn up.
    ASSERT_TRUE(waitUntil([&] {
        const QList<RunningAppNetworkTarget> found = AppModel::runningAppNetworkTargets();
        return std::any_of(found.cbegin(), found.cend(), [&](const RunningAppNetworkTarget& t) { return t.processID == pid; });
    }));
    const QList<RunningAppNetworkTarget> targets = AppModel::runningAppNetworkTargets();
    const auto target = std::find_if(targets.cbegin(), targets.cend(),
                                     [&](const RunningAppNetworkTarget& t) { return t.processID == pid; });
    ASSERT_NE(target, targets.cend());
    // The id joins the bundle identifier and the pid, so pid 4321 gives "test.net.reopen-4321".
    // Two instances of one application therefore have different ids.
    EXPECT_EQ(target->id, QStringLiteral("test.net.reopen-%1").arg(pid));
    EXPECT_EQ(target->name, QStringLiteral("Net Fixture"));

    auto model = makeModel();
    const RunningAppNetworkSnapshot snapshot {target->id, target->name, target->bundleIdentifier, target->bundlePath, 1,
                                              RunningAppNetworkSnapshot::Route::noVisibleConnection()};
    const QFuture<void> restart = model->restartAppForNetwork(snapshot);
    ASSERT_TRUE(waitUntil([&] { return restart.isFinished(); }, 30000));
    EXPECT_FALSE(model->showActionAlert()) << model->actionMessage().value_or(QString()).toStdString();

    std::optional<Running::RunningApplication> reopened;
    // The new instance is searched by its bundle path, since its pid can't be known beforehand.
    for (const Running::RunningApplication& app : Running::list()) {
        if (app.bundlePath == bundle)
            reopened = app;
    }
    ASSERT_TRUE(reopened);
    // A different pid shows that the application was really started again and is not the old
    // process still running.
    EXPECT_NE(reopened->processIdentifier, pid);
    // The model started this instance, not the processes object above, so the test has to end it
    // itself.
    Running::forceTerminate(*reopened);

    // A vanished application is reported, not searched for elsewhere.
    RunningAppNetworkSnapshot gone = snapshot;
    // Id, identifier, path and name are all replaced, so none of them can lead back to the
    // application that was just reopened.
    gone.id = QStringLiteral("nothing-1");
    gone.bundleIdentifier = QStringLiteral("test.gone");
    gone.bundlePath = env().home() + QStringLiteral("/Applications/Gone.app");
    gone.name = QStringLiteral("Gone");
    // The future must be finished on return: with no process to quit there is nothing to wait for.
    EXPECT_TRUE(model->restartAppForNetwork(gone).isFinished());
    EXPECT_EQ(model->actionMessage(), QStringLiteral("Gone is no longer running. Refresh the network snapshot and try again."));
    EXPECT_EQ(model->actionResultKind(), ActionResultKind::warning);
}

TEST_F(AppModelRestartTest, LaunchRefusesExecutableNamesThatLeaveTheBundle)
{
    const QString bundle = env().home() + QStringLiteral("/Applications/Odd.app");
    // The names stand for three ways to be refused: climbing out of the bundle, pointing into a
    // subfolder and being empty.
    for (const QString& name : {QStringLiteral("../../../bin/sh"), QStringLiteral("sub/dir"), QString()}) {
        makeFixtureApp(bundle, QStringLiteral("Odd"), {{QStringLiteral("CFBundleExecutable"), name}});
        // The text is new in each round, so a message from the name before can't satisfy the
        // check.
        QString error;
        EXPECT_FALSE(platform::RunningApplications::launch(bundle, &error)) << name.toStdString();
        EXPECT_FALSE(error.isEmpty());
        // The bundle is removed so that the next name starts without files from this round.
        QDir(bundle).removeRecursively();
    }
}

} // namespace
} // namespace sorvane::test
