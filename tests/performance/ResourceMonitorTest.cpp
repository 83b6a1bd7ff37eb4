/*
 * Drives ResourceMonitor against real child processes that are set up as application bundles in an
 * isolated environment. A test starts its fixtures, refreshes until their rows can be read, and
 * hands copies of those rows, some altered on purpose, back to quit() or quickQuit(). The returned
 * futures are waited for before results, selection and busy flags are checked. Rows are found by
 * bundle path, so the fixture helpers and the monitor must spell that path alike.
 */
#include "performance/ResourceMonitor.h"

#include "core/ResourceReader.h"
#include "platform/ProcessTable.h"
#include "support/FixtureApp.h"
#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <gtest/gtest.h>

#include <csignal>

using namespace sorvane;

namespace {

bool waitFor(const QFuture<void>& future, int timeoutMs = 20000)
{
    return test::waitUntil([&] { return future.isFinished(); }, timeoutMs);
}

// Flattens the results to strings such as "Exits=exited" in the order recorded, so one comparison
// checks names, outcomes and order.
QStringList outcomes(const ResourceMonitor& monitor)
{
    QStringList result;
    for (const ResourceQuitResult& r : monitor.results())
        result << r.name + QLatin1Char('=') + r.outcome;
    return result;
}

class ResourceMonitorTest : public test::IsolatedTest {
protected:
    // A bundle whose executable is a copy of `program`, started with `arguments`.
    QString startApp(const QString& name, const QString& program = QStringLiteral("/bin/sleep"),
                     const QStringList& arguments = {QStringLiteral("60")})
    {
        const QString bundle = env().makeDir(QStringLiteral("Applications/%1.app").arg(name));
        const QString exe = test::makeFixtureApp(bundle, name, {{"CFBundleName", name}, {"CFBundleIdentifier", "test." + name}}, program);
        m_processes.start(exe, arguments);
        return QDir::cleanPath(bundle);
    }

    // A monitor whose quit waits are short, reading the machine.
    ResourceMonitor* monitor(ResourceMonitor::Services services = {})
    {
        services.pauseMilliseconds = 50;
        auto* m = new ResourceMonitor(services);
        // Keeps the monitor's own bundle path away from the fixtures, since a bundle at that path
        // is protected as "self".
        m->setSelfPathForTesting(QStringLiteral("/nowhere/Sorvane.app"));
        m_monitors.emplace_back(m);
        return m;
    }

    // Takes a new reading on each call and returns a copy that tests may edit without touching the
    // snapshot. ASSERT macros need a function returning void, so a missing row is reported and the
    // caller goes on with a default one.
    ResourceAppRow rowOf(ResourceMonitor& m, const QString& bundle)
    {
        EXPECT_TRUE(waitFor(m.refresh()));
        for (const ResourceAppRow& row : m.snapshot()->rows) {
            if (row.id == bundle)
                return row;
        }
        ADD_FAILURE() << "no row for " << bundle.toStdString();
        return {};
    }

    // Declared before the monitors so that it is destroyed after them: members go in reverse
    // order.
    test::OwnedProcesses m_processes;
    std::vector<std::unique_ptr<ResourceMonitor>> m_monitors;
};

} // namespace

TEST_F(ResourceMonitorTest, RefreshGroupsFixtureAppsAndPrunesSelection)
{
    const QString bundle = startApp(QStringLiteral("Grouped App"));
    ResourceMonitor* m = monitor();
    EXPECT_FALSE(m->snapshot().has_value());
    const ResourceAppRow row = rowOf(*m, bundle);
    EXPECT_EQ(row.name, QStringLiteral("Grouped App"));
    EXPECT_EQ(row.targets.size(), 1);
    EXPECT_TRUE(row.canQuit());
    EXPECT_FALSE(m->isRefreshing());

    m->setSelection({bundle, QStringLiteral("/Applications/Stale.app")});
    EXPECT_EQ(m->selectedRows().size(), 1);
    ASSERT_TRUE(waitFor(m->refresh()));
    EXPECT_EQ(m->selection(), QSet<QString>({bundle})) << "ids without a quittable row are dropped";

    // A second refresh while one runs takes no reading of its own.
    const QFuture<void> first = m->refresh();
    const QFuture<void> second = m->refresh();
    EXPECT_TRUE(second.isFinished());
    EXPECT_TRUE(waitFor(first));
}

TEST_F(ResourceMonitorTest, CancelledRefreshLeavesTheSnapshot)
{
    startApp(QStringLiteral("Cancelled"));
    ResourceMonitor* m = monitor();
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    const QFuture<void> refresh = m->refresh(cancelled);
    // Set after the refresh has started. The future still has to finish and clear the refreshing
    // flag, but the reading must not be published.
    cancelled->store(true);
    ASSERT_TRUE(waitFor(refresh));
    EXPECT_FALSE(m->snapshot().has_value());
    EXPECT_FALSE(m->isRefreshing());
}

TEST_F(ResourceMonitorTest, QuitOutcomes)
{
    const QString exits = startApp(QStringLiteral("Exits"));
    // Ignores the quit request, as an application with a save prompt would.
    const QString stays = startApp(QStringLiteral("Stays"), QStringLiteral("/bin/bash"),
                                   {QStringLiteral("-c"), QStringLiteral("trap '' TERM; echo ready; while :; do sleep 0.2; done")});
    // "ready" is printed once the trap is in place. Without this wait the quit request could
    // arrive first and end the shell, giving "exited" instead of "waiting". The call must come
    // before the next startApp(), since it listens to the process started last.
    ASSERT_TRUE(m_processes.waitForLineFromLast());
    const QString relaunched = startApp(QStringLiteral("Relaunched"));
    const QString leavesHelper = startApp(QStringLiteral("Leaves Helper"));
    // A helper of the bundle that is not an application of its own.
    QDir().mkpath(leavesHelper + QStringLiteral("/Contents/Helpers"));
    const QString helper = leavesHelper + QStringLiteral("/Contents/Helpers/agent");
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/bin/sleep"), helper));
    QFile::setPermissions(helper, QFile::permissions(helper) | QFileDevice::ExeOwner);
    m_processes.start(helper);

    ResourceMonitor* m = monitor({.maximumChecks = 10});
    const ResourceAppRow exitsRow = rowOf(*m, exits);
    const ResourceAppRow staysRow = rowOf(*m, stays);
    const ResourceAppRow helperRow = rowOf(*m, leavesHelper);
    ResourceAppRow relaunchedRow = rowOf(*m, relaunched);
    // The same application started again is another process.
    relaunchedRow.targets[0].started += 1;
    // Keeps the live process of "Exits" under a protected path, so the refusal comes from the path
    // and not from a missing process.
    ResourceAppRow protectedRow = exitsRow;
    protectedRow.name = QStringLiteral("Guarded");
    protectedRow.id = protectedRow.targets[0].path = QStringLiteral("/Applications/Dropbox.app");

    m->setSelection({exits});
    const QFuture<void> run = m->quit({exitsRow, protectedRow, staysRow, relaunchedRow, helperRow});
    EXPECT_TRUE(m->isQuitting());
    EXPECT_TRUE(m->quit({exitsRow}).isFinished()) << "a second quit while busy does nothing";
    ASSERT_TRUE(waitFor(run));
    // The protected and changed rows are recorded ahead of "Exits", although it was passed first.
    // The three rows that were asked to quit follow in the order given.
    EXPECT_EQ(outcomes(*m), QStringList({"Guarded=protected", "Relaunched=changed", "Exits=exited", "Stays=waiting",
                                         "Leaves Helper=background"}));
    EXPECT_TRUE(m->beforeQuit().has_value());
    EXPECT_TRUE(m->afterQuit().has_value());
    EXPECT_TRUE(m->selection().isEmpty());
    EXPECT_FALSE(m->isQuitting());
}

TEST_F(ResourceMonitorTest, DeclinedWhenNoRequestIsAccepted)
{
    const QString app = startApp(QStringLiteral("Declines"));
    int requests = 0;
    // Refuses without touching the process. The hook captures a local by reference while the
    // monitor lives on in the fixture, so the quit must be finished before the test body ends.
    ResourceMonitor* m = monitor({.terminate = [&](const ResourceMonitor::RunningApplication&) {
        ++requests;
        return false;
    }});
    const ResourceAppRow row = rowOf(*m, app);
    ASSERT_TRUE(waitFor(m->quit({row})));
    EXPECT_EQ(outcomes(*m), QStringList({"Declines=declined"}));
    EXPECT_EQ(requests, 1);
}

TEST_F(ResourceMonitorTest, MatchesOnlyTheVeryProcessThatWasRead)
{
    const QString app = startApp(QStringLiteral("Identity"));
    const QList<ResourceAppTarget> targets = ResourceReader::targets();
    const auto target = std::find_if(targets.cbegin(), targets.cend(), [&](const auto& t) { return t.path == app; });
    ASSERT_NE(target, targets.cend());
    std::optional<ResourceMonitor::RunningApplication> application;
    for (const auto& running : platform::RunningApplications::list()) {
        if (running.processIdentifier == target->pid)
            application = running;
    }
    ASSERT_TRUE(application);
    EXPECT_TRUE(ResourceMonitor::matches(*target, *application));
    // The same pid and path with a later start time is what a reused pid would look like.
    ResourceAppTarget later = *target;
    later.started += 1;
    EXPECT_FALSE(ResourceMonitor::matches(later, *application));
    ResourceAppTarget elsewhere = *target;
    elsewhere.path += QStringLiteral(".other");
    EXPECT_FALSE(ResourceMonitor::matches(elsewhere, *application));
    ResourceMonitor::RunningApplication noBundle = *application;
    noBundle.bundlePath.clear();
    EXPECT_FALSE(ResourceMonitor::matches(*target, noBundle));
    ::kill(target->pid, SIGKILL);
    // Waits until the kill has taken effect. Both arguments are the ones that matched above, so
    // the refusal has to come from the state of the process itself.
    m_processes.last().waitForFinished();
    EXPECT_FALSE(ResourceMonitor::matches(*target, *application)) << "an ended process";
}

TEST_F(ResourceMonitorTest, QuickQuitRevalidatesItsPlan)
{
    const QString big = startApp(QStringLiteral("Big"));
    const QString gone = startApp(QStringLiteral("Gone"));
    // Readings of the machine, with the two fixtures made large enough to qualify.
    ResourceMonitor::Services services;
    // Runs the real sampler, then raises both fixtures to 900'000'000, above the 500'000'000 that
    // quick quit asks for. The paths are captured by value because the monitor outlives this body.
    auto inflate = [big, gone](ResourceSampler& sampler, const QList<ResourceAppTarget>& targets, const QString& self) {
        ResourceSnapshot reading = sampler.sample(targets, self);
        for (ResourceAppRow& row : reading.rows) {
            if (row.id == big || row.id == gone)
                row.memory = 900'000'000;
        }
        return reading;
    };
    services.sample = inflate;
    services.pauseMilliseconds = 50;
    auto* m = new ResourceMonitor(services);
    m_monitors.emplace_back(m);
    m->setSelfPathForTesting(QStringLiteral("/nowhere/Sorvane.app"));
    ASSERT_TRUE(waitFor(m->refresh()));
    QList<ResourceAppRow> displayed;
    // Large applications of the machine can be in this list as well. Only the fixtures are kept,
    // since the displayed rows are the ones handed to quickQuit().
    for (const ResourceAppRow& row : m->quickQuitRows()) {
        if (row.id == big || row.id == gone)
            displayed.append(row);
    }
    ASSERT_EQ(displayed.size(), 2);

    // "Gone" ends before the quick quit is confirmed: it is skipped, not asked.
    const qint64 goneIndex = displayed[0].id == gone ? 0 : 1;
    ::kill(displayed[goneIndex].targets[0].pid, SIGKILL);
    // A killed child can linger as a zombie until it is reaped, so either a missing identity or an
    // ended state will do. Without this wait the fresh reading could still find it running.
    ASSERT_TRUE(test::waitUntil([&] { return ResourceReader::identity(displayed[goneIndex].targets[0].pid) == std::nullopt
                                          || platform::ProcessTable::hasEnded(displayed[goneIndex].targets[0].pid); }));
    const QFuture<void> quick = m->quickQuit(displayed);
    EXPECT_TRUE(m->isPreparingQuickQuit());
    // Still holds both rows, "Gone" included: the plan is published as displayed and checked
    // against a fresh reading while the future runs.
    EXPECT_EQ(m->activeQuickQuitPlan()->size(), 2);
    ASSERT_TRUE(waitFor(quick));
    EXPECT_EQ(outcomes(*m), QStringList({"Big=exited", "Gone=quick_skipped"}));
    EXPECT_FALSE(m->activeQuickQuitPlan().has_value());
    EXPECT_FALSE(m->isBusy());

    // An empty plan changes nothing.
    const QFuture<void> empty = m->quickQuit({});
    EXPECT_TRUE(empty.isFinished());
    EXPECT_FALSE(m->isBusy());
}
