#include "network/AppConnectionCheckReport.h"
#include "network/AppConnectionProfile.h"
#include "network/ConnectionCheckReport.h"
#include "network/ProxyResetError.h"
#include "network/ProxyResetGuidance.h"
#include "network/ProxyServiceSnapshot.h"
#include "network/RunningAppNetworkReport.h"
#include "network/RunningAppNetworkSnapshot.h"

#include <QUrl>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace sorvane {
namespace {

using Step = ConnectionCheckReport::StepState;
using Guidance = ProxyResetGuidance;
using ProbeState = AppConnectionProbe::State;
using Route = RunningAppNetworkSnapshot::Route;

ProxyServiceSnapshot wifi(QStringList kinds, bool savedValues, bool enabled = true)
{
    return {QStringLiteral("svc-1"), QStringLiteral("Wi-Fi"), QStringLiteral("IEEE80211"), enabled, true,
            std::move(kinds), savedValues};
}

ConnectionCheckReport steps(Step dns, Step https)
{
    return {dns, https, std::nullopt};
}

TEST(ProxyServiceSnapshot, ProxyKindsOrStoredValuesNeedAReset)
{
    struct Case {
        const char* name;
        QStringList kinds;
        bool savedValues;
        bool enabled;
        bool needsReset;
    };
    const std::vector<Case> cases = {
        {"nothing set", {}, false, true, false},
        {"nothing set, disabled", {}, false, false, false},
        {"only a stored port or user name", {}, true, true, true},
        {"disabled with an active kind", {QStringLiteral("SOCKS")}, false, false, true},
        {"active kind and stored values", {QStringLiteral("HTTP"), QStringLiteral("HTTPS")}, true, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wifi(c.kinds, c.savedValues, c.enabled).needsReset(), c.needsReset) << c.name;
}

TEST(ProxyResetGuidance, FirstRuleThatAppliesGivesTheVerdict)
{
    const ProxyServiceSnapshot proxied = wifi({QStringLiteral("HTTPS")}, true);
    const ProxyServiceSnapshot direct = wifi({}, false);
    ProxyServiceSnapshot notPrimaryDisabled = proxied;
    notPrimaryDisabled.isPrimary = false;
    notPrimaryDisabled.serviceEnabled = false;
    ConnectionCheckReport failedWithDetail = steps(Step::passed, Step::failed);
    failedWithDetail.detail = QStringLiteral("The secure request failed.");

    struct Case {
        const char* name;
        std::optional<ProxyServiceSnapshot> service;
        ConnectionCheckReport report;
        Guidance expected;
    };
    const std::vector<Case> cases = {
        {"working proxy", proxied, steps(Step::passed, Step::passed), Guidance::healthy},
        {"secure request failed", proxied, steps(Step::passed, Step::failed), Guidance::recommended},
        {"direct connection, request failed", direct, steps(Step::passed, Step::failed), Guidance::noProxy},
        {"direct connection, all failed", direct, steps(Step::failed, Step::failed), Guidance::noProxy},
        {"no service, failed", std::nullopt, steps(Step::failed, Step::failed), Guidance::noCurrentConnection},
        {"no service, passed", std::nullopt, steps(Step::passed, Step::passed), Guidance::noCurrentConnection},
        {"not yet checked", proxied, ConnectionCheckReport::idle(), Guidance::checking},
        {"check running", proxied, ConnectionCheckReport::checking(), Guidance::checking},
        {"lookup failed, request never ran", proxied, steps(Step::failed, Step::idle), Guidance::recommended},
        {"lookup passed, request running", proxied, steps(Step::passed, Step::checking), Guidance::checking},
        {"failure with a detail", proxied, failedWithDetail, Guidance::recommended},
        {"other fields not consulted", notPrimaryDisabled, steps(Step::passed, Step::passed), Guidance::healthy},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProxyResetGuidances::evaluate(c.service, c.report), c.expected) << c.name;
}

TEST(ConnectionCheckReport, SharedValuesCarryNoDetail)
{
    EXPECT_EQ(ConnectionCheckReport::idle(), steps(Step::idle, Step::idle));
    EXPECT_EQ(ConnectionCheckReport::checking(), steps(Step::checking, Step::checking));
}

TEST(ProxyResetError, DescriptionsPerCase)
{
    struct Case {
        const char* name;
        ProxyResetError error;
        ProxyResetError::Case errorCase;
        QString description;
    };
    const std::vector<Case> cases = {
        {"unavailable", ProxyResetError::unavailable(QStringLiteral("Could not read the network preferences.")),
         ProxyResetError::Case::unavailable, QStringLiteral("Could not read the network preferences.")},
        {"operation failed", ProxyResetError::operationFailed(QStringLiteral("The change was refused.")),
         ProxyResetError::Case::operationFailed, QStringLiteral("The change was refused.")},
        {"two services", ProxyResetError::verificationFailed({QStringLiteral("Wi-Fi"), QStringLiteral("Ethernet")}),
         ProxyResetError::Case::verificationFailed,
         QStringLiteral("Proxy reset could not be verified for: Wi-Fi, Ethernet.")},
        {"no services", ProxyResetError::verificationFailed({}), ProxyResetError::Case::verificationFailed,
         QStringLiteral("Proxy reset could not be verified for: .")},
        {"authorization denied", ProxyResetError::authorizationDenied(), ProxyResetError::Case::authorizationDenied,
         QStringLiteral("Your approval is required to clear your desktop's proxy setting.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.errorCase(), c.errorCase) << c.name;
        EXPECT_EQ(c.error.description(), c.description) << c.name;
        EXPECT_EQ(QString::fromUtf8(c.error.what()), c.description) << c.name;
    }
}

TEST(AppConnectionProfile, RawValuesAreExact)
{
    EXPECT_EQ(allCases<AppConnectionProfile>(),
              (QList<AppConnectionProfile> {AppConnectionProfile::web, AppConnectionProfile::chatGPTCodex}));
    for (AppConnectionProfile profile : allCases<AppConnectionProfile>()) {
        EXPECT_EQ(fromRawValue<AppConnectionProfile>(rawValue(profile)), profile);
        EXPECT_EQ(id(profile), rawValue(profile));
    }
    EXPECT_EQ(rawValue(AppConnectionProfile::web), QStringLiteral("web"));
    EXPECT_EQ(rawValue(AppConnectionProfile::chatGPTCodex), QStringLiteral("chatGPTCodex"));
    for (const char* raw : {"Web", "WEB", "chatgptcodex", "ChatGPTCodex", "web ", ""})
        EXPECT_EQ(fromRawValue<AppConnectionProfile>(QString::fromUtf8(raw)), std::nullopt) << raw;
}

TEST(AppConnectionCheckReport, OneProbePerTargetInOrder)
{
    struct Case {
        AppConnectionProfile profile;
        QStringList ids;
        QStringList titles;
    };
    const std::vector<Case> cases = {
        {AppConnectionProfile::web, {QStringLiteral("sorvane")}, {QStringLiteral("Secure web")}},
        {AppConnectionProfile::chatGPTCodex,
         {QStringLiteral("chatgpt-web"), QStringLiteral("codex-service")},
         {QStringLiteral("ChatGPT website"), QStringLiteral("Codex service")}},
    };
    for (const Case& c : cases) {
        const QList<AppConnectionProfiles::Target> targets = AppConnectionProfiles::targets(c.profile);
        const struct {
            AppConnectionCheckReport report;
            ProbeState state;
        } built[] = {{AppConnectionCheckReport::idle(c.profile), ProbeState::idle()},
                     {AppConnectionCheckReport::checking(c.profile), ProbeState::checking()}};
        for (const auto& [report, state] : built) {
            EXPECT_EQ(report.profile, c.profile);
            ASSERT_EQ(report.probes.size(), c.ids.size()) << rawValue(c.profile).toStdString();
            for (qsizetype i = 0; i < report.probes.size(); ++i) {
                const AppConnectionProbe& probe = report.probes[i];
                EXPECT_EQ(probe.id, c.ids[i]);
                EXPECT_EQ(probe.title, c.titles[i]);
                EXPECT_EQ(probe.host, targets[i].host);
                EXPECT_EQ(probe.state, state);
                // A bare host name: nothing a URL would read as scheme, port or path.
                EXPECT_FALSE(probe.host.isEmpty()) << probe.id.toStdString();
                const QUrl url(QStringLiteral("https://") + probe.host);
                EXPECT_TRUE(url.isValid()) << probe.host.toStdString();
                EXPECT_EQ(url.host(), probe.host);
                EXPECT_EQ(url.port(), -1);
                EXPECT_TRUE(url.path().isEmpty());
            }
        }
    }
}

TEST(AppConnectionProbe, ConnectedStatesCompareTheirCodes)
{
    struct Case {
        const char* name;
        ProbeState a;
        ProbeState b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"same code", ProbeState::connected(200), ProbeState::connected(200), true},
        {"two absent codes", ProbeState::connected(std::nullopt), ProbeState::connected(std::nullopt), true},
        {"different codes", ProbeState::connected(200), ProbeState::connected(301), false},
        {"code and none", ProbeState::connected(200), ProbeState::connected(std::nullopt), false},
        {"connected and idle", ProbeState::connected(std::nullopt), ProbeState::idle(), false},
        {"timed out and failed", ProbeState::timedOut(), ProbeState::failed(), false},
        {"dns failed twice", ProbeState::dnsFailed(), ProbeState::dnsFailed(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.a == c.b, c.equal) << c.name;
}

TEST(RunningAppNetworkSnapshot, EndpointsFollowTheRoute)
{
    const QString loopback = QStringLiteral("127.0.0.1:7890");
    const QString remote = QStringLiteral("203.0.113.9:443");
    struct Case {
        const char* name;
        Route route;
        QStringList endpoints;
    };
    const std::vector<Case> cases = {
        {"local service", Route::localService({loopback}), {loopback}},
        {"external", Route::external({remote, loopback}), {remote, loopback}},
        {"mixed: local first", Route::mixed({loopback}, {remote}), {loopback, remote}},
        {"nothing visible", Route::noVisibleConnection(), {}},
    };
    for (const Case& c : cases) {
        const RunningAppNetworkSnapshot snapshot {QStringLiteral("com.example.proxy-42"), QStringLiteral("Proxy"),
                                                  QStringLiteral("com.example.proxy"),
                                                  QStringLiteral("/Applications/Proxy.app"), 2, c.route};
        EXPECT_EQ(snapshot.endpoints(), c.endpoints) << c.name;
    }
}

TEST(RunningAppNetworkSnapshot, RoutesCompareCaseAndLists)
{
    const QString a = QStringLiteral("127.0.0.1:1080");
    const QString b = QStringLiteral("198.51.100.4:443");
    EXPECT_EQ(Route::mixed({a}, {b}), Route::mixed({a}, {b}));
    EXPECT_NE(Route::mixed({a}, {b}), Route::mixed({b}, {a}));
    EXPECT_NE(Route::localService({a}), Route::external({a}));
    EXPECT_NE(Route::external({a, b}), Route::external({b, a}));
    EXPECT_NE(Route::noVisibleConnection(), Route::external({}));
}

TEST(RunningAppNetworkReport, IdleHasNoSnapshotsAndNoError)
{
    EXPECT_TRUE(RunningAppNetworkReport::idle().snapshots.isEmpty());
    EXPECT_EQ(RunningAppNetworkReport::idle().errorMessage, std::nullopt);
    EXPECT_NE(RunningAppNetworkReport::idle(), (RunningAppNetworkReport {{}, QStringLiteral("lsof failed")}));
}

} // namespace
} // namespace sorvane
