/*
 * Runs the website check and the app profile probes against an HTTPS server on loopback, and
 * compares their reports with the expected step states. The fixture makes a certificate authority
 * for each test, and a scoped settings object sends the probes to a chosen port and replaces name
 * lookup. Closed ports, held answers and desktop proxy settings then produce the failures, while
 * the server's request count shows whether a request got through. A test first starts its server
 * or picks a port, then installs the settings, and only then runs a check.
 */
#include "network/AppConnectionCheckService.h"
#include "network/ConnectionCheckService.h"
#include "network/HttpsProbe.h"
#include "network/NetworkHosts.h"
#include "support/IsolatedEnvironment.h"
#include "support/network/LocalHttpsServer.h"
#include "support/network/NetworkMachine.h"
#include "network/ProxyResetService.h"
#include "platform/AdministratorApproval.h"
#include "platform/ProxyResolver.h"

#include <QTcpServer>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>
#include <netdb.h>

namespace sorvane {
namespace {

using Step = ConnectionCheckReport::StepState;
using ProbeState = AppConnectionProbe::State;

// Whether this machine's own resolver knows "localhost" (a root made by a
// bootstrap tool may have no /etc/hosts, and a DNS server need not answer it).
bool machineResolvesLocalhost()
{
    // Starts as null so that a failed lookup, which leaves no list behind, skips the free below.
    addrinfo* list = nullptr;
    const int status = ::getaddrinfo("localhost", nullptr, nullptr, &list);
    if (list)
        ::freeaddrinfo(list);
    return status == 0;
}

// HTTPS on 127.0.0.1 with a certificate of a test authority made for this test;
// the outside hosts are probed through loopback aliases, never for real.
class NetworkProbeTest : public test::IsolatedTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because env() is used further down for the authority's
        // directory.
        IsolatedTest::SetUp();
        for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
            // Only variables that were set are saved, so TearDown doesn't create empty ones. The
            // removal runs for all six names, since an inherited proxy could carry the loopback
            // requests elsewhere.
            if (qEnvironmentVariableIsSet(name))
                m_savedProxies.insert(name, qgetenv(name));
            qunsetenv(name);
        }
        QString error;
        m_authority = test::TestAuthority::make(env().tempDir() + QStringLiteral("/authority"), &error);
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs and
        // restores the variables.
        ASSERT_TRUE(m_authority.isValid()) << error.toStdString();
    }
    void TearDown() override
    {
        // Ends the settings scope while the isolated environment still stands. A test that never
        // called pointAt has a null pointer here, which reset() accepts.
        m_settings.reset();
        for (auto it = m_savedProxies.cbegin(); it != m_savedProxies.cend(); ++it)
            qputenv(it.key().constData(), it.value());
        IsolatedTest::TearDown();
    }

    // Probes go to the server's port, trust the test authority, and resolve only
    // loopback names; the product host is probed as 127.0.0.1, the ChatGPT host as
    // 127.0.0.1 and the Codex host as localhost.
    void pointAt(quint16 port, int requestTimeoutMs = 8000, int resourceTimeoutMs = 10000)
    {
        HttpsProbe::Settings settings;
        settings.port = port;
        settings.extraAuthorities = {m_authority.authority};
        settings.requestTimeoutMs = requestTimeoutMs;
        settings.resourceTimeoutMs = resourceTimeoutMs;
        // Only the two alias targets resolve. A host without an alias fails its lookup, as
        // nowhere.invalid does in the last test.
        settings.resolver = [](const QString& host) {
            return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
        };
        settings.hostAliases = {{NetworkHosts::productWebSite(), QStringLiteral("127.0.0.1")},
                                {NetworkHosts::chatGPTWebsite(), QStringLiteral("127.0.0.1")},
                                {NetworkHosts::codexService(), QStringLiteral("localhost")}};
        // Ends the old scope before the new one begins. Assignment alone would construct the new
        // scope first and destroy the old one after it, so the two would overlap in the wrong
        // order.
        m_settings.reset();
        m_settings = std::make_unique<HttpsProbe::ScopedSettings>(settings);
    }

    // A loopback port that nothing listens on (0 when none could be found).
    static quint16 closedLoopbackPort()
    {
        // Listening on port 0 lets the system pick a free port. The number is read before the
        // destructor closes the socket, so the caller receives a port that has just been given up.
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
    }

    // The desktop proxy setting with these gsettings calls, loopback not exempt.
    bool setDesktopProxy(const QList<QStringList>& calls)
    {
        test::NetworkMachine::layOut(env().systemRoot());
        for (const QStringList& arguments : calls + QList<QStringList> {{"set", "org.gnome.system.proxy", "ignore-hosts", "[]"}}) {
            if (!test::NetworkMachine::gsettings(arguments))
                return false;
        }
        return true;
    }

    template <typename T>
    static T await(QFuture<T> future)
    {
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value. After a timeout the failure is recorded, yet result() still blocks until the
        // future has finished.
        EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }, 30000));
        return future.result();
    }

    // Signs for the test servers and is trusted through pointAt, so both sides must use this same
    // object.
    test::TestAuthority m_authority;
    std::unique_ptr<HttpsProbe::ScopedSettings> m_settings;
    QHash<QByteArray, QByteArray> m_savedProxies;
};

TEST_F(NetworkProbeTest, ConnectionCheckPassesOnlySuccessfulAnswers)
{
    // The handler captures this by reference, so one server can give a different answer in each
    // round of the loop.
    int status = 200;
    test::LocalHttpsServer server(m_authority, [&](const QString&) { return status; });
    ASSERT_TRUE(server.isListening());
    pointAt(server.port());
    // 399 and 400 sit on either side of the boundary: redirect codes still pass, and client errors
    // are the first to fail.
    const struct {
        int status;
        Step https;
    } cases[] = {{200, Step::passed}, {204, Step::passed}, {399, Step::passed},
                 {400, Step::failed}, {404, Step::failed}, {500, Step::failed}};
    for (const auto& c : cases) {
        status = c.status;
        const ConnectionCheckReport report = await(ConnectionCheckService::run());
        EXPECT_EQ(report.dns, Step::passed) << c.status;
        EXPECT_EQ(report.https, c.https) << c.status;
        // The detail text must be present exactly when the step failed: absent for 204, present
        // for 404.
        EXPECT_EQ(report.detail.has_value(), c.https == Step::failed) << c.status;
    }
    // Six cases must give six requests, so an error status such as 500 isn't retried.
    EXPECT_EQ(server.requestCount(), int(std::size(cases)));
}

TEST_F(NetworkProbeTest, ConnectionCheckFailsOnAClosedPortAnUntrustedCertificateAndAnUnresolvableName)
{
    const QString connectionText =
        QStringLiteral("The website address resolved, but a secure web connection could not be completed.");
    quint16 closedPort = 0;
    {
        // The inner block closes this socket before the check runs. If it stayed open, the
        // connection would be accepted instead of refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    pointAt(closedPort);
    EXPECT_EQ(await(ConnectionCheckService::run()), (ConnectionCheckReport {Step::passed, Step::failed, connectionText}));

    // A certificate no trusted authority signed.
    test::LocalHttpsServer server(m_authority, [](const QString&) { return 200; });
    {
        // Built from scratch without the test authority, so the server's certificate has no
        // trusted signer. This scope nests inside the one held by pointAt and ends first.
        HttpsProbe::Settings untrusted;
        untrusted.port = server.port();
        untrusted.hostAliases = {{NetworkHosts::productWebSite(), QStringLiteral("127.0.0.1")}};
        HttpsProbe::ScopedSettings scope(untrusted);
        EXPECT_EQ(await(ConnectionCheckService::run()).https, Step::failed);
    }

    pointAt(server.port());
    HttpsProbe::Settings unresolvable;
    unresolvable.port = server.port();
    unresolvable.resolver = [](const QString&) { return false; };
    HttpsProbe::ScopedSettings scope(unresolvable);
    // The HTTPS step stays idle rather than failed, because a failed lookup ends the check before
    // a connection is tried.
    EXPECT_EQ(await(ConnectionCheckService::run()),
              (ConnectionCheckReport {Step::failed, Step::idle,
                                      QStringLiteral("The current network could not look up a website address.")}));
    // The count also covers the untrusted certificate above: that handshake broke off before a
    // request was sent.
    EXPECT_EQ(server.requestCount(), 0); // the failed lookup sends nothing
}

TEST_F(NetworkProbeTest, TheCheckGoesThroughTheDesktopProxyThatTheResetClears)
{
    test::LocalHttpsServer server(m_authority, [](const QString&) { return 200; });
    pointAt(server.port());
    // Nothing listens here, so a check that uses the proxy must fail and one that ignores it would
    // pass. The failure is the evidence that the setting was followed.
    const quint16 deadProxy = closedLoopbackPort();
    ASSERT_NE(deadProxy, 0);
    ASSERT_TRUE(setDesktopProxy({{"set", "org.gnome.system.proxy", "mode", "manual"},
                                 {"set", "org.gnome.system.proxy.https", "host", "127.0.0.1"},
                                 {"set", "org.gnome.system.proxy.https", "port", QString::number(deadProxy)}}));
    EXPECT_EQ(await(ConnectionCheckService::run()).https, Step::failed);
    // Zero requests shows that the check didn't fall back to a direct connection when the proxy
    // refused.
    EXPECT_EQ(server.requestCount(), 0);

    // Answers yes to the approval request and has to stay alive while the reset below runs.
    platform::AdministratorApproval::ScopedOverride approve([](const QString&) { return true; });
    ProxyResetService::resetCurrentConnection();
    // Server and probe settings are unchanged since the failed check, so the reset alone accounts
    // for the pass.
    EXPECT_EQ(await(ConnectionCheckService::run()).https, Step::passed);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(NetworkProbeTest, AnAutomaticProxySettingIsAskedOfTheDesktopsResolver)
{
    test::LocalHttpsServer server(m_authority, [](const QString&) { return 200; });
    pointAt(server.port());
    const quint16 deadProxy = closedLoopbackPort();
    ASSERT_NE(deadProxy, 0);
    // A PAC address that points nowhere.
    ASSERT_TRUE(setDesktopProxy({{"set", "org.gnome.system.proxy", "mode", "auto"},
                                 {"set", "org.gnome.system.proxy", "autoconfig-url", "http://127.0.0.1:9/none.pac"}}));

    // A missing answer and an unusable kind must both fail with no request sent. Going direct in
    // those cases would bypass a proxy setting that the check couldn't follow.
    const struct {
        const char* name;
        std::optional<QStringList> answer;
        Step https;
        int requests;
    } cases[] = {
        {"the resolver names a proxy", QStringList {QStringLiteral("http://127.0.0.1:%1").arg(deadProxy)}, Step::failed, 0},
        {"the resolver cannot evaluate the setting", std::nullopt, Step::failed, 0},
        {"a kind that cannot be used", QStringList {QStringLiteral("use-proxy:")}, Step::failed, 0},
        {"the resolver says direct", QStringList {QStringLiteral("direct://")}, Step::passed, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList asked;
        // Declared after asked, which it captures by reference, so it is destroyed first at the
        // end of each round.
        platform::ProxyResolver::ScopedOverride resolver([&](const QString& url, int) {
            asked << url;
            return c.answer;
        });
        // The server is shared by all cases, so each one is judged by the difference: 0 for the
        // first three, then 1 for the direct answer.
        const int before = server.requestCount();
        EXPECT_EQ(await(ConnectionCheckService::run()).https, c.https);
        EXPECT_EQ(server.requestCount() - before, c.requests);
        // The question must carry the alias and the test port, not the product host. It is
        // expected in the failing cases too.
        EXPECT_TRUE(asked.contains(QStringLiteral("https://127.0.0.1:%1/").arg(server.port()))) << asked.join(' ').toStdString();
    }
}

TEST(ResolverAddresses, BecomeTheProxiesQtSpeaks)
{
    using HttpsProbe::detail::proxyFromResolverAddress;
    // A direct answer gives a NoProxy value, which differs from the empty result used for
    // addresses that can't be followed.
    EXPECT_EQ(proxyFromResolverAddress(QStringLiteral("direct://")), QNetworkProxy(QNetworkProxy::NoProxy));
    EXPECT_EQ(proxyFromResolverAddress(QStringLiteral("http://proxy.example:3128")),
              QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("proxy.example"), 3128));
    EXPECT_EQ(proxyFromResolverAddress(QStringLiteral("socks5://127.0.0.1:1080")),
              QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), 1080));
    // Qt has proxy types for HTTP and SOCKS5 but none for SOCKS4 or a proxy reached over TLS. An
    // HTTP address without a port is refused rather than given a default.
    for (const char* unusable : {"socks4://127.0.0.1:1080", "https://proxy.example:443", "use-proxy:", "http://proxy.example", ""})
        EXPECT_FALSE(proxyFromResolverAddress(QString::fromLatin1(unusable))) << unusable;
}

TEST_F(NetworkProbeTest, TheRealResolverReadsTheDesktopSetting)
{
    ASSERT_TRUE(setDesktopProxy({{"set", "org.gnome.system.proxy", "mode", "manual"},
                                 {"set", "org.gnome.system.proxy.https", "host", "127.0.0.1"},
                                 {"set", "org.gnome.system.proxy.https", "port", "3128"}}));
    const std::optional<QStringList> answer = platform::ProxyResolver::lookup(QStringLiteral("https://example.org/"), 8000);
    ASSERT_TRUE(answer);
    if (answer->value(0) == QLatin1String("direct://"))
        GTEST_SKIP() << "GIO's desktop proxy resolver (glib-networking) is not installed";
    EXPECT_EQ(answer->value(0), QStringLiteral("http://127.0.0.1:3128"));
}

TEST_F(NetworkProbeTest, TheSystemResolverAnswersForLoopbackNames)
{
    EXPECT_TRUE(HttpsProbe::resolves(QStringLiteral("127.0.0.1")));
    if (!machineResolvesLocalhost())
        GTEST_SKIP() << "this machine's resolver does not know localhost (no entry in /etc/hosts)";
    EXPECT_TRUE(HttpsProbe::resolves(QStringLiteral("localhost")));
}

TEST_F(NetworkProbeTest, ProbesReportInTargetOrderWhenTheSecondAnswersFirst)
{
    // The ChatGPT target (127.0.0.1) is held until the Codex target (localhost) has
    // had its answer.
    if (!machineResolvesLocalhost())
        GTEST_SKIP() << "this machine's resolver does not know localhost (no entry in /etc/hosts)";
    // Lets the handler ask its own server who has been answered. It is filled in before pointAt,
    // so no probe can arrive while it is null.
    test::LocalHttpsServer* serverRef = nullptr;
    test::LocalHttpsServer server(m_authority, [&](const QString& host) {
        if (host == QLatin1String("127.0.0.1"))
            return serverRef->answeredHosts().contains(QStringLiteral("localhost")) ? 404 : 0;
        return 500;
    });
    serverRef = &server;
    pointAt(server.port());
    QFuture<AppConnectionCheckReport> future = AppConnectionCheckService::run(AppConnectionProfile::chatGPTCodex);
    ASSERT_TRUE(test::waitUntil([&] { return server.answeredHosts().contains(QStringLiteral("localhost")); }, 30000));
    // Has to come within the 8000 ms request timeout set by pointAt, or the held probe would
    // report a timeout instead of 404.
    server.release(QStringLiteral("127.0.0.1"), 404);
    const AppConnectionCheckReport report = await(future);
    EXPECT_EQ(server.answeredHosts(), (QStringList {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}));
    ASSERT_EQ(report.probes.size(), 2);
    EXPECT_EQ(report.profile, AppConnectionProfile::chatGPTCodex);
    // ChatGPT comes first although it was answered last, and the probe keeps the real host name
    // rather than its alias. A 404 counts as connected here, while the website check treats it as
    // a failure.
    EXPECT_EQ(report.probes[0], (AppConnectionProbe {QStringLiteral("chatgpt-web"), QStringLiteral("ChatGPT website"),
                                                     NetworkHosts::chatGPTWebsite(), ProbeState::connected(404)}));
    EXPECT_EQ(report.probes[1], (AppConnectionProbe {QStringLiteral("codex-service"), QStringLiteral("Codex service"),
                                                     NetworkHosts::codexService(), ProbeState::connected(500)}));
}

TEST_F(NetworkProbeTest, ProbeStatesForSilenceRefusalAndNoName)
{
    test::LocalHttpsServer silent(m_authority, [](const QString&) { return 0; });
    // Short limits replace the 8 and 10 second defaults, so the silent server leads to a timeout
    // quickly.
    pointAt(silent.port(), 300, 600);
    const AppConnectionProfiles::Target target {QStringLiteral("sorvane"), QStringLiteral("Secure web"),
                                                NetworkHosts::productWebSite()};
    // The lambda refers to the local target, which stays valid because await doesn't return before
    // the probe has finished.
    EXPECT_EQ(await(QtConcurrent::run([&] { return AppConnectionCheckService::detail::probe(target); })).state,
              ProbeState::timedOut());

    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    // Also brings back the long default limits, so a refused connection isn't reported as a
    // timeout.
    pointAt(closedPort);
    const AppConnectionCheckReport refused = await(AppConnectionCheckService::run(AppConnectionProfile::web));
    ASSERT_EQ(refused.probes.size(), 1);
    EXPECT_EQ(refused.probes[0].state, ProbeState::failed());

    // Has no alias and isn't a name the stub resolver accepts, so the probe stops at the lookup
    // and reports dnsFailed rather than failed.
    const AppConnectionProfiles::Target nowhere {QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("nowhere.invalid")};
    EXPECT_EQ(AppConnectionCheckService::detail::probe(nowhere).state, ProbeState::dnsFailed());
}

} // namespace
} // namespace sorvane
