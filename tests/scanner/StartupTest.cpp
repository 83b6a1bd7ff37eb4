/*
 * Tests the inspection that reads the launchd folders and assigns what it finds to applications.
 * Property lists and bundles are laid out first, then inspectStartupItems runs with a callback
 * that records each progress report. Those reports show how far a run got, which is also how the
 * time limit and cancellation are checked. For these the test supplies its own clock and cancel
 * function, so no test has to wait.
 */
#include "ScannerFixtures.h"
#include "scanner/AppScanner.h"

#include "core/SorvaneError.h"
#include "core/StartupInspectionError.h"

#include <QDir>

using namespace sorvane;
using namespace sorvane::test;
using Stage = StartupInspectionProgress::Stage;
using Kind = CleanupCandidate::Kind;

namespace {

// A clock that moves only when the test says so, at chosen calls.
struct ManualClock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::time_point {} + std::chrono::hours(1);
    std::chrono::seconds offset {0};
    int calls = 0;
    // After this many readings the clock jumps past the deadline.
    int jumpAfter = -1;

    // With jumpAfter 5, readings one to five return the start time and the sixth and later ones
    // return 31 seconds more. The count includes the current call, and a negative value turns the
    // jump off.
    std::chrono::steady_clock::time_point now()
    {
        ++calls;
        if (jumpAfter >= 0 && calls > jumpAfter)
            offset = std::chrono::seconds(31);
        return start + offset;
    }
};

class StartupTest : public ScannerTest {
protected:
    static AppInfo record(const QString& path, const QString& bundleID, const QString& name)
    {
        AppInfo app = appRecord(path, bundleID, name);
        // An arbitrary mark that shows whether the inspection hands the record's size through
        // unchanged.
        app.sizeBytes = 999;
        return app;
    }
};

} // namespace

TEST_F(StartupTest, ProgressAndMatchingWithGivenApps)
{
    const QString apps = systemFolder(QStringLiteral("/Applications"));
    const QString foo = makeApp(apps, {QStringLiteral("Foo"), appInfo(QStringLiteral("com.example.foo"), QStringLiteral("Foo"), QStringLiteral("Foo"))});
    const QString bar = makeApp(apps, {QStringLiteral("Bar"), appInfo(QStringLiteral("com.example.bar"), QStringLiteral("Bar"))});
    // One agent with two owners: the label begins with Foo's identifier, the program lies in Bar's
    // bundle.
    writePlist(homeFolder(QStringLiteral("Library/LaunchAgents")) + QStringLiteral("/com.example.foo.agent.plist"),
               QVariantMap {{QStringLiteral("Label"), QStringLiteral("com.example.foo.agent")}, {QStringLiteral("Program"), bar + QStringLiteral("/Contents/MacOS/tool")}});
    // Has no label, so the match with Foo must come from elsewhere in the item. The helper path
    // leads to a separate row in the plan.
    writePlist(systemFolder(QStringLiteral("/Library/LaunchDaemons")) + QStringLiteral("/com.example.foo.helper.plist"),
               QVariantMap {{QStringLiteral("Program"), QStringLiteral("/Library/PrivilegedHelperTools/com.example.foo.helper")}});

    AppInfo fooRecord = record(foo, QStringLiteral("com.example.foo"), QStringLiteral("Foo"));
    // A launch row left from an earlier inspection, for a file that does not exist. It has to be
    // replaced, while the cache row beside it has to survive.
    const CleanupCandidate stale {QStringLiteral("/gone.plist"), Kind::launchAgent, QStringLiteral("gone"), QStringLiteral("/gone.plist"), 1,
                                  CleanupCandidate::SafetyLevel::likely, {}, true, true, {}};
    const CleanupCandidate cache {QStringLiteral("/c"), Kind::cache, QStringLiteral("c"), QStringLiteral("/c"), 1,
                                  CleanupCandidate::SafetyLevel::safe, {}, true, true, {}};
    fooRecord.cleanupCandidates = {stale, cache};
    const AppInfo barRecord = record(bar, QStringLiteral("com.example.bar"), QStringLiteral("Bar"));
    const AppInfo lonely = record(makeApp(apps, {QStringLiteral("Lonely"), appInfo(QStringLiteral("com.example.lonely"), QStringLiteral("Lonely"))}),
                                  QStringLiteral("com.example.lonely"), QStringLiteral("Lonely"));

    QList<StartupInspectionProgress> reports;
    const QList<AppInfo> result = AppScanner::inspectStartupItems(
        {fooRecord, barRecord, lonely}, [&](const StartupInspectionProgress& p) { reports.append(p); });

    // Three reports for the folders, then one at 0 before matching starts and one per application.
    // Both totals are 3 here by coincidence; the next test tells them apart.
    const QList<StartupInspectionProgress> expected = {
        {Stage::reading, 1, 3}, {Stage::reading, 2, 3}, {Stage::reading, 3, 3}, {Stage::matching, 0, 3},
        {Stage::matching, 1, 3}, {Stage::matching, 2, 3}, {Stage::matching, 3, 3}};
    EXPECT_EQ(reports, expected);
    ASSERT_EQ(result.size(), 3);

    // Foo: its label owns the user agent, its identifier the daemon's helper path.
    EXPECT_EQ(result[0].launchAgents.size(), 2);
    QList<Kind> kinds;
    for (const CleanupCandidate& c : result[0].cleanupCandidates)
        kinds.append(c.kind);
    // The stale launch row is gone and the cache row kept. New launch rows come behind it and the
    // helper last.
    EXPECT_EQ(kinds, (QList<Kind> {Kind::cache, Kind::launchAgent, Kind::launchAgent, Kind::privilegedHelper}));
    EXPECT_EQ(result[0].sizeBytes, 999);
    EXPECT_EQ(result[0].name, fooRecord.name);
    // Bar: the same agent, because its program lies in Bar's bundle.
    ASSERT_EQ(result[1].launchAgents.size(), 1);
    EXPECT_EQ(result[1].launchAgents[0].label, QStringLiteral("com.example.foo.agent"));
    EXPECT_TRUE(result[2].launchAgents.isEmpty());
    EXPECT_TRUE(result[2].cleanupCandidates.isEmpty());
}

TEST_F(StartupTest, EmptyInventoryFallsBackToAPlainScan)
{
    struct Case {
        const char* what;
        bool withApp;
    };
    // Both rounds share one environment, so the round without an app must come first.
    for (const Case& c : {Case {"nothing installed", false}, Case {"one installed", true}}) {
        if (c.withApp)
            makeApp(systemFolder(QStringLiteral("/Applications")), {QStringLiteral("Only"), appInfo(QStringLiteral("com.example.only"), QStringLiteral("Only"))});
        QList<StartupInspectionProgress> reports;
        const QList<AppInfo> result = AppScanner::inspectStartupItems({}, [&](const StartupInspectionProgress& p) { reports.append(p); });
        // Folder reports do not depend on the apps found. Matching reports its start even with a
        // total of 0.
        QList<StartupInspectionProgress> expected = {{Stage::reading, 1, 3}, {Stage::reading, 2, 3}, {Stage::reading, 3, 3}, {Stage::matching, 0, 0}};
        if (c.withApp)
            expected.append({Stage::matching, 1, 1});
        EXPECT_EQ(reports, expected) << c.what;
        ASSERT_EQ(result.size(), c.withApp ? 1 : 0) << c.what;
        if (c.withApp) {
            // The fallback scan does not measure bundles, so the size stays 0 and is marked as
            // incomplete.
            EXPECT_EQ(result[0].sizeBytes, 0);
            EXPECT_FALSE(result[0].diskSizeComplete);
        }
    }
}

TEST_F(StartupTest, DeadlineAndCancellationAtCheckpoints)
{
    const AppInfo app = record(makeApp(systemFolder(QStringLiteral("/Applications")), {QStringLiteral("A"), appInfo(QStringLiteral("com.example.a"), QStringLiteral("A"))}),
                               QStringLiteral("com.example.a"), QStringLiteral("A"));
    enum class Outcome { finished, timedOut, cancelled };
    struct Case {
        const char* what;
        int clockJumpAfter;     // clock readings before it jumps 31 s ahead; -1 never
        int cancelAfter;        // cancellation polls answered false before true; -1 never
        Outcome outcome;
        int reportsBefore;
    };
    // Readings: 1 deadline, then one per checkpoint: start, 3 folders, after folders,
    // one application, end.
    const Case cases[] = {
        {"no limit reached", -1, -1, Outcome::finished, 5},
        {"late while reading the third folder", 5, -1, Outcome::timedOut, 3},
        {"late before the first check", 1, -1, Outcome::timedOut, 0},
        {"late just before returning", 7, -1, Outcome::timedOut, 5},
        {"cancelled during the folders", -1, 2, Outcome::cancelled, 1},
        {"cancelled and late: cancellation wins", 1, 0, Outcome::cancelled, 0},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        clock.jumpAfter = c.clockJumpAfter;
        int polls = 0;
        AppScanner::InspectionControl control;
        control.now = [&clock] { return clock.now(); };
        // Counts a poll only if the case cancels at all. With cancelAfter 2, the polls numbered 0
        // and 1 answer false and number 2 answers true.
        control.isCancelled = [&] { return c.cancelAfter >= 0 && polls++ >= c.cancelAfter; };
        int reports = 0;
        Outcome outcome = Outcome::finished;
        // Other exceptions are not caught and fail the test, so an outcome left at finished means
        // a normal return.
        try {
            AppScanner::inspectStartupItems({app}, [&](const StartupInspectionProgress&) { ++reports; }, control);
        } catch (const StartupInspectionError& e) {
            EXPECT_EQ(e.errorCase(), StartupInspectionError::Case::timedOut);
            outcome = Outcome::timedOut;
        } catch (const CancellationError&) {
            outcome = Outcome::cancelled;
        }
        EXPECT_EQ(outcome, c.outcome) << c.what;
        EXPECT_EQ(reports, c.reportsBefore) << c.what;
    }
}

TEST_F(StartupTest, UnlistableExistingFolderEndsTheInspection)
{
    // A plain file where a launchd folder belongs exists but cannot be listed.
    env().writeFile(systemFolder(QStringLiteral("/Library")) + QStringLiteral("/LaunchDaemons"), "not a folder");
    QList<StartupInspectionProgress> reports;
    EXPECT_THROW(AppScanner::inspectStartupItems({}, [&](const StartupInspectionProgress& p) { reports.append(p); }), PlatformError);
    // The error leaves the function instead of passing as an empty folder. Missing folders are
    // different: the empty inventory test creates none and still gets all three reading reports.
    EXPECT_EQ(reports, (QList<StartupInspectionProgress> {{Stage::reading, 1, 3}, {Stage::reading, 2, 3}}));
}
