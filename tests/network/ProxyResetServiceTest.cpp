#include "network/ProxyResetService.h"
#include "platform/AdministratorApproval.h"
#include "platform/NetworkPreferences.h"
#include "support/IsolatedEnvironment.h"
#include "support/network/NetworkMachine.h"

#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace sorvane {
namespace {

namespace Preferences = platform::NetworkPreferences;

// A machine with a wired, a wireless, a VPN and the loopback interface, its
// default route on the wired one, and the desktop proxy settings in the
// isolated home's keyfile (written by the gsettings command, as a desktop would).
class ProxyResetServiceTest : public test::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        test::NetworkMachine::layOut(env().systemRoot());
    }

    void setDefaultRoute(const QString& interface) { test::NetworkMachine::setDefaultRoute(env().systemRoot(), interface); }

    static void gsettings(const QStringList& arguments)
    {
        QString error;
        ASSERT_TRUE(test::NetworkMachine::gsettings(arguments, &error)) << error.toStdString();
    }

    static QString gsettingsGet(const QString& schema, const QString& key)
    {
        return test::NetworkMachine::gsettingsGet(schema, key);
    }

    static void manualHttpsProxy() { ASSERT_TRUE(test::NetworkMachine::setManualHttpsProxy()); }

    static ProxyServiceSnapshot primaryOf(const QList<ProxyServiceSnapshot>& services)
    {
        for (const ProxyServiceSnapshot& service : services) {
            if (service.isPrimary)
                return service;
        }
        return {};
    }
};

TEST_F(ProxyResetServiceTest, InspectionListsTheNonVpnInterfacesWithTheDesktopProxy)
{
    manualHttpsProxy();
    const QList<ProxyServiceSnapshot> services = ProxyResetService::inspectCurrentLocation();
    ASSERT_EQ(services.size(), 2); // neither the tunnel nor loopback
    EXPECT_EQ(services[0], (ProxyServiceSnapshot {QStringLiteral("eth0"), QStringLiteral("Ethernet (eth0)"),
                                                  QStringLiteral("Ethernet"), true, true, {QStringLiteral("HTTPS")}, true}));
    EXPECT_EQ(services[1].name, QStringLiteral("Wi-Fi (wlan0)"));
    EXPECT_EQ(services[1].interfaceType, QStringLiteral("IEEE80211"));
    EXPECT_FALSE(services[1].isPrimary);
}

TEST_F(ProxyResetServiceTest, StoredHostsWithTheProxySwitchedOffStillNeedAReset)
{
    manualHttpsProxy();
    gsettings({"set", "org.gnome.system.proxy", "mode", "none"});
    const ProxyServiceSnapshot primary = primaryOf(ProxyResetService::inspectCurrentLocation());
    EXPECT_TRUE(primary.activeProxyKinds.isEmpty());
    EXPECT_TRUE(primary.hasSavedProxyValues);
    EXPECT_TRUE(primary.needsReset());

    gsettings({"reset-recursively", "org.gnome.system.proxy"});
    const ProxyServiceSnapshot clean = primaryOf(ProxyResetService::inspectCurrentLocation());
    EXPECT_FALSE(clean.needsReset());
}

TEST_F(ProxyResetServiceTest, AutomaticModeShowsPacOrAutoDiscovery)
{
    gsettings({"set", "org.gnome.system.proxy", "mode", "auto"});
    EXPECT_EQ(primaryOf(ProxyResetService::inspectCurrentLocation()).activeProxyKinds,
              QStringList {QStringLiteral("Auto-discovery")});
    gsettings({"set", "org.gnome.system.proxy", "autoconfig-url", "http://wpad.example.test/proxy.pac"});
    EXPECT_EQ(primaryOf(ProxyResetService::inspectCurrentLocation()).activeProxyKinds,
              QStringList {QStringLiteral("PAC")});
}

TEST_F(ProxyResetServiceTest, ApprovedResetTurnsTheProxyOffClearsStoredValuesAndVerifies)
{
    manualHttpsProxy();
    gsettings({"set", "org.gnome.system.proxy.http", "authentication-user", "someone"});
    gsettings({"set", "org.gnome.system.proxy", "use-same-proxy", "false"}); // not a proxy value: kept
    QStringList asked;
    platform::AdministratorApproval::ScopedOverride approve([&](const QString& action) {
        asked.append(action);
        return true;
    });
    const ProxyResetResult result = ProxyResetService::resetCurrentConnection();
    EXPECT_EQ(result, (ProxyResetResult {{QStringLiteral("Ethernet (eth0)")}, {}}));
    EXPECT_EQ(asked, QStringList {platform::AdministratorApproval::proxyResetAction});
    // Read back by another program.
    EXPECT_EQ(gsettingsGet("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
    EXPECT_EQ(gsettingsGet("org.gnome.system.proxy.https", "host"), QStringLiteral("''"));
    EXPECT_EQ(gsettingsGet("org.gnome.system.proxy.http", "authentication-user"), QStringLiteral("''"));
    EXPECT_EQ(gsettingsGet("org.gnome.system.proxy", "use-same-proxy"), QStringLiteral("false"));
    EXPECT_FALSE(primaryOf(ProxyResetService::inspectCurrentLocation()).needsReset());

    // Nothing left to clear: still committed and applied, no names.
    EXPECT_EQ(ProxyResetService::resetCurrentConnection(), ProxyResetResult {});
}

TEST_F(ProxyResetServiceTest, ResetIsRefusedWithoutChangesWhenApprovalIsDismissed)
{
    manualHttpsProxy();
    platform::AdministratorApproval::ScopedOverride dismiss([](const QString&) { return false; });
    try {
        ProxyResetService::resetCurrentConnection();
        FAIL() << "the reset ran without approval";
    } catch (const ProxyResetError& error) {
        EXPECT_EQ(error.errorCase(), ProxyResetError::Case::authorizationDenied);
        EXPECT_EQ(error.description(), QStringLiteral("Your approval is required to clear your desktop's proxy setting."));
    }
    EXPECT_EQ(gsettingsGet("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));
}

TEST_F(ProxyResetServiceTest, ApprovalThatCannotBeAskedIsSaidPlainly)
{
    manualHttpsProxy();
    // Stand-ins for pkcheck: what it prints and how it ends on a machine in each state.
    const auto script = [this](const QString& name, const QByteArray& body) {
        const QString path = env().writeFile(env().root() + QStringLiteral("/bin/") + name, "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    const QString noDaemon = QStringLiteral(
        "Approval could not be asked: the system's authorization service (polkit) is not running, so no password prompt "
        "can be shown. Start it with \"sudo systemctl start polkit\", then try again.");
    const struct {
        const char* name;
        QString program;
        ProxyResetError::Case errorCase;
        QString message;
    } cases[] = {
        {"no polkit daemon",
         script(QStringLiteral("pkcheck-nodaemon"),
                "echo 'Error getting authority: Error initializing authority: Could not connect: No such file or directory' >&2\n"
                "exit 126\n"),
         ProxyResetError::Case::unavailable, noDaemon},
        {"no authentication agent",
         script(QStringLiteral("pkcheck-noagent"), "echo 'Authorization requires authentication but no agent is available.' >&2\nexit 2\n"),
         ProxyResetError::Case::unavailable,
         QStringLiteral("Approval could not be asked: no authentication agent runs in this desktop session to show the "
                        "password prompt. Sign in to a desktop session with one (most desktops start it themselves), then "
                        "try again.")},
        {"pkcheck missing", env().root() + QStringLiteral("/bin/absent"), ProxyResetError::Case::unavailable,
         QStringLiteral("Approval could not be asked: polkit's pkcheck is not installed on this system.")},
        {"dismissed", script(QStringLiteral("pkcheck-dismissed"), "exit 3\n"), ProxyResetError::Case::authorizationDenied,
         QStringLiteral("Your approval is required to clear your desktop's proxy setting.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::AdministratorApproval::ScopedProgram pkcheck(c.program);
        try {
            ProxyResetService::resetCurrentConnection();
            ADD_FAILURE() << "the reset ran without approval";
        } catch (const ProxyResetError& error) {
            EXPECT_EQ(error.errorCase(), c.errorCase);
            EXPECT_EQ(error.description(), c.message);
        }
        EXPECT_EQ(gsettingsGet("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));
    }
}

TEST(ProxyResetPolicy, AsksForTheUsersOwnAuthenticationEachTime)
{
    // The proxy setting is the user's own, so the user's own password approves
    // clearing it; nothing is remembered between resets.
    QFile policy(QStringLiteral(SORVANE_SOURCE_DIR "/resources/polkit/app.sorvane.Sorvane.reset-proxy.policy"));
    ASSERT_TRUE(policy.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&policy);
    QStringList defaults;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            (xml.name() == QLatin1String("allow_any") || xml.name() == QLatin1String("allow_inactive") ||
             xml.name() == QLatin1String("allow_active")))
            defaults << xml.readElementText();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(defaults, (QStringList {QStringLiteral("auth_self"), QStringLiteral("auth_self"), QStringLiteral("auth_self")}));
}

TEST_F(ProxyResetServiceTest, ResetRefusesWithoutAPrimaryServiceAndOnAVpn)
{
    manualHttpsProxy();
    platform::AdministratorApproval::ScopedOverride approve([](const QString&) { return true; });
    const struct {
        QString route;
        QString expected;
    } cases[] = {
        {QString(), QStringLiteral("Sorvane could not identify the network connection currently in use.")},
        {QStringLiteral("tun0"), QStringLiteral("Sorvane does not clear proxy settings from a VPN connection.")},
    };
    for (const auto& c : cases) {
        setDefaultRoute(c.route);
        try {
            ProxyResetService::resetCurrentConnection();
            ADD_FAILURE() << "reset ran for route " << c.route.toStdString();
        } catch (const ProxyResetError& error) {
            EXPECT_EQ(error.description(), c.expected);
        }
        EXPECT_EQ(gsettingsGet("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));
    }
}

TEST(ProxyResetRules, ResetConfigurationClearsValueKeysAndZeroesEnableKeysOnly)
{
    const QVariantMap configuration {{QStringLiteral("HTTPEnable"), 1},
                                     {QStringLiteral("HTTPProxy"), QStringLiteral("proxy")},
                                     {QStringLiteral("SOCKSPort"), 0},
                                     {QStringLiteral("ExceptionsList"), QStringList {QStringLiteral("a")}},
                                     {QStringLiteral("ExcludeSimpleHostnames"), 1},
                                     {QStringLiteral("SomethingElse"), QStringLiteral("kept")}};
    const QVariantMap reset = ProxyResetService::detail::resetConfiguration(configuration);
    for (const QString& key : ProxyResetService::detail::valueKeys())
        EXPECT_FALSE(reset.contains(key)) << key.toStdString();
    for (const QString& key : ProxyResetService::detail::enableKeys())
        EXPECT_EQ(reset.value(key), QVariant(0)) << key.toStdString();
    EXPECT_EQ(reset.value(QStringLiteral("SomethingElse")), QVariant(QStringLiteral("kept")));
    EXPECT_FALSE(ProxyResetService::detail::needsReset(reset));
}

TEST(ProxyResetRules, EnabledValuesStoredValuesAndVpnStacks)
{
    using namespace ProxyResetService::detail;
    const struct {
        QVariant value;
        bool enabled;
    } values[] = {{QVariant(), false}, {1, true}, {0, false}, {true, true}, {2.5, true}, {QStringLiteral("1"), false}};
    for (const auto& v : values)
        EXPECT_EQ(enabled(v.value), v.enabled) << v.value.toString().toStdString();

    EXPECT_TRUE(hasSavedProxyValues({{QStringLiteral("HTTPSPort"), 0}}));
    EXPECT_TRUE(hasSavedProxyValues({{QStringLiteral("FTPUser"), QString()}}));
    EXPECT_FALSE(hasSavedProxyValues({{QStringLiteral("ExceptionsList"), QStringList()},
                                      {QStringLiteral("ExcludeSimpleHostnames"), 1}}));

    const struct {
        QStringList stack;
        bool vpn;
    } stacks[] = {{{QStringLiteral("IPSec")}, true},   {{QStringLiteral("PPP"), QStringLiteral("L2TP")}, true},
                  {{QStringLiteral("PPP"), QStringLiteral("Ethernet")}, true}, {{QStringLiteral("VPN")}, true},
                  {{QStringLiteral("Ethernet")}, false},                  {{QStringLiteral("IPSecure")}, false}};
    for (const auto& s : stacks)
        EXPECT_EQ(isVPNService(s.stack), s.vpn) << s.stack.join(QLatin1Char('/')).toStdString();
}

TEST(NetworkPreferencesParsing, DefaultRouteOfLowestMetricAndMaskedVariables)
{
    using namespace Preferences::detail;
    const QByteArray v4 = "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n"
                          "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                          "eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                          "tun0\t00000000\t00000000\t0000\t0\t0\t1\t00000000\t0\t0\t0\n";
    EXPECT_EQ(defaultRouteInterface(v4), QStringLiteral("eth0")); // tun0's route is down
    EXPECT_EQ(defaultRouteInterface("Iface\tDestination\n"), std::nullopt);
    const QByteArray v6 = "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                          "fe800000000000000000000000000001 00000400 00000001 00000000 00000003 wlan0\n"
                          "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                          "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200 lo\n";
    EXPECT_EQ(defaultRouteInterfaceIPv6(v6), QStringLiteral("wlan0"));

    EXPECT_EQ(maskCredentials(QStringLiteral("http://user:secret@proxy.test:3128/")),
              QStringLiteral("http://***@proxy.test:3128/"));
    EXPECT_EQ(maskCredentials(QStringLiteral("user:secret@proxy.test:3128")), QStringLiteral("***@proxy.test:3128"));
    EXPECT_EQ(maskCredentials(QStringLiteral("http://proxy.test:3128/a@b")), QStringLiteral("http://proxy.test:3128/a@b"));
}

TEST_F(ProxyResetServiceTest, EnvironmentProxyVariablesAreReadInEitherCaseWithSecretsHidden)
{
    const char* names[] = {"http_proxy", "https_proxy", "all_proxy", "no_proxy",
                           "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"};
    QHash<QByteArray, QByteArray> saved;
    for (const char* name : names) {
        if (qEnvironmentVariableIsSet(name))
            saved.insert(name, qgetenv(name));
        qunsetenv(name);
    }
    qputenv("HTTPS_PROXY", "http://me:pw@proxy.test:8080");
    qputenv("no_proxy", "localhost");
    EXPECT_EQ(Preferences::environmentProxyVariables(),
              (QStringList {QStringLiteral("HTTPS_PROXY=http://***@proxy.test:8080"), QStringLiteral("no_proxy=localhost")}));
    for (const char* name : names)
        qunsetenv(name);
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        qputenv(it.key().constData(), it.value());
}

TEST(AdministratorApprovalArguments, NameTheProcessByIdentifierStartTimeAndUser)
{
    using platform::AdministratorApproval::detail::pkcheckArguments;
    EXPECT_EQ(pkcheckArguments(QStringLiteral("app.action"), 4242, 98765, 1000),
              (QStringList {QStringLiteral("--action-id"), QStringLiteral("app.action"), QStringLiteral("--process"),
                            QStringLiteral("4242,98765,1000"), QStringLiteral("--allow-user-interaction")}));
    EXPECT_GT(platform::AdministratorApproval::detail::startTicks(::getpid()), 0u);
}

} // namespace
} // namespace sorvane
