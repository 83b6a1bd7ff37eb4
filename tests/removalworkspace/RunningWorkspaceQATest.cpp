/*
 * Checks the command-line acceptance run by its exit status and its exact output lines. A helper
 * passes arguments and optional proxy checks to runIfRequested and collects what it writes. The
 * run goes through a fixed series of basic and model checks, then the proxy stage, and stops at
 * the first failure with a status that depends on where it stopped. The last test makes the same
 * comparison on the built application, started as a separate process.
 */
#include "removalworkspace/RunningWorkspaceQAAcceptance.h"

#include "platform/Locations.h"
#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

using namespace sorvane;
namespace QA = sorvane::RunningWorkspaceQAAcceptance;

namespace {

// Order matters: the tests compare complete lists, and one takes the first three entries as the
// lines printed before the current-app check. A check added, renamed or moved in the run must be
// mirrored here.
const QStringList basicAndModelLines = {
    "PASS: bundle executable matches",
    "PASS: similar bundle name does not match",
    "PASS: normalized paths match",
    "PASS: current app is recognized",
    "PASS: other copy is not current app",
    "PASS: network app classifier recognizes VPN app",
    "PASS: ordinary app is not classified as network app",
    "PASS: localized Chinese app name is searchable",
    "PASS: English app name remains searchable",
    "PASS: startup-only and system apps are excluded",
    "PASS: process with unreadable/zero memory remains running",
    "PASS: exit clears list and selected-app status",
    "PASS: newly launched known app appears",
    "PASS: exact helper runtime state has user-facing evidence",
};

class RunningWorkspaceQATest : public test::IsolatedTest {
protected:
    void SetUp() override
    {
        test::IsolatedTest::SetUp();
        // The base SetUp has to run first, because the directory is created inside its
        // environment. Without this path the run would already stop at the current-app check.
        platform::Locations::setMainBundlePathForTesting(env().makeDir(QStringLiteral("system/Applications/Sorvane.app")));
    }
    void TearDown() override
    {
        platform::Locations::setMainBundlePathForTesting({});
        test::IsolatedTest::TearDown();
    }

    // An empty status means the switch was not recognised, whereas empty checks mean that no proxy
    // guidance was supplied. Splitting drops empty parts, so the final newline does not add a
    // blank entry, and blank lines in the output go unnoticed.
    std::pair<std::optional<int>, QStringList> run(const QStringList& arguments,
                                                   const std::optional<QA::ProxyGuidanceChecks>& checks)
    {
        QString output;
        QTextStream out(&output);
        const auto status = QA::runIfRequested(arguments, checks, out);
        out.flush();
        return {status, output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
    }
};

TEST_F(RunningWorkspaceQATest, DoesNothingWithoutItsExactSwitch)
{
    // Near misses must not count: an added value, different case and missing dashes all leave the
    // status empty and print nothing.
    for (const QStringList& arguments : {QStringList {"Sorvane"}, QStringList {"Sorvane", "--running-workspace-qa=1"},
                                         QStringList {"Sorvane", "--RUNNING-WORKSPACE-QA"}, QStringList {"Sorvane", "running-workspace-qa"}}) {
        const auto [status, lines] = run(arguments, std::nullopt);
        EXPECT_FALSE(status.has_value()) << arguments.join(' ').toStdString();
        EXPECT_TRUE(lines.isEmpty());
    }
}

TEST_F(RunningWorkspaceQATest, ProxyStageDecidesTheLastLinesAndStatus)
{
    // The proxy checks run in order and the first false one ends the run, with 7, 8 or 9 for the
    // first, second or third. With recommended false, the tail is one PASS line followed by the
    // FAIL line, and the status is 8.
    const struct {
        bool healthy, recommended, direct;
        int status;
        QStringList tail;
    } cases[] = {
        {true, true, true, 0,
         {"PASS: a working proxied connection does not recommend reset", "PASS: a failed proxied connection recommends reset review",
          "PASS: a direct connection does not expose proxy reset"}},
        {false, true, true, 7, {"FAIL: a working proxied connection was presented as needing repair"}},
        {true, false, true, 8,
         {"PASS: a working proxied connection does not recommend reset", "FAIL: a failed proxied connection did not recommend review"}},
        {true, true, false, 9,
         {"PASS: a working proxied connection does not recommend reset", "PASS: a failed proxied connection recommends reset review",
          "FAIL: a direct connection exposed an irrelevant proxy reset"}},
    };
    for (const auto& c : cases) {
        // The lambdas capture the current case by reference, which holds because they are called
        // within the same iteration.
        const QA::ProxyGuidanceChecks checks {[&] { return c.healthy; }, [&] { return c.recommended; }, [&] { return c.direct; }};
        // The switch is found behind an unrelated argument, so its position does not matter.
        const auto [status, lines] = run({"Sorvane", "--other", "--running-workspace-qa"}, checks);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, c.status);
        EXPECT_EQ(lines, basicAndModelLines + c.tail);
    }
}

TEST_F(RunningWorkspaceQATest, TheNetworkGuidanceGivesTheThreeExpectedVerdicts)
{
    // These are the real checks rather than the stubs used above, called directly so that a wrong
    // verdict points to one of them.
    const QA::ProxyGuidanceChecks checks = QA::standardProxyGuidanceChecks();
    EXPECT_TRUE(checks.workingProxiedIsHealthy());
    EXPECT_TRUE(checks.failedProxiedIsRecommended());
    EXPECT_TRUE(checks.directHasNoProxy());
}

TEST_F(RunningWorkspaceQATest, WithoutProxyGuidanceItDoesNotClaimSuccess)
{
    const auto [status, lines] = run({"Sorvane", "--running-workspace-qa"}, std::nullopt);
    // The status is the same 7 as for a failed first proxy check, so only the output line tells
    // the two cases apart.
    EXPECT_EQ(status, std::optional<int>(7));
    EXPECT_EQ(lines, basicAndModelLines + QStringList {"FAIL: proxy guidance is not available in this build"});
}

TEST_F(RunningWorkspaceQATest, OutsideItsBundleTheCurrentAppCheckFailsFirst)
{
    // Clearing the path undoes what SetUp did. The first three checks do not depend on it and
    // still pass; the fourth fails and ends the run with status 1.
    platform::Locations::setMainBundlePathForTesting({});
    const auto [status, lines] = run({"--running-workspace-qa"}, std::nullopt);
    EXPECT_EQ(status, std::optional<int>(1));
    EXPECT_EQ(lines, basicAndModelLines.mid(0, 3) + QStringList {"FAIL: current app is recognized"});
}

// The switch as the entry point serves it, in the built application, in an
// isolated home.
TEST_F(RunningWorkspaceQATest, TheApplicationRunsItFromItsEntryPoint)
{
    QProcess app;
    // The application is a process of its own, so the bundle path override set in this process
    // does not reach it. It does inherit the environment.
    app.setProgram(QStringLiteral(SORVANE_APP_EXECUTABLE));
    app.setArguments({QStringLiteral("--running-workspace-qa")});
    // Separate channels keep error output out of the compared lines and let it be checked as
    // empty.
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.start();
    // This is also false when the program could not be started, so the output is read only after a
    // finished run.
    ASSERT_TRUE(app.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(app.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(app.readAllStandardError().isEmpty());
    const QStringList proxyLines {"PASS: a working proxied connection does not recommend reset",
                                  "PASS: a failed proxied connection recommends reset review",
                                  "PASS: a direct connection does not expose proxy reset"};
    EXPECT_EQ(lines, basicAndModelLines + proxyLines);
    EXPECT_EQ(app.exitCode(), 0);
}

} // namespace
