/*
 * Drives the model's background scans against bundles and Library files built in the fixture's
 * environment, and checks what the model publishes. A test makes its files first, starts a scan,
 * asserts the flags and status text that are already set when the call returns, then waits on the
 * returned future or on a flag before it reads results. Overlapping requests share the model's
 * scanning state, so several tests start two in a row without waiting between them. The
 * running-state tests work on process snapshots instead, either passed in as a list or taken fresh
 * from live processes.
 */
#include "ModelFixtures.h"

#include "platform/TaskPool.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <unistd.h>

namespace sorvane::test {
namespace {

class ScanTasksTest : public ModelTest {
protected:
    // Repeated calls give the same folder, so a test can call this once per bundle and both
    // bundles land side by side.
    QString userApps() { return env().makeDir(QStringLiteral("home/Applications")); }
};

// The identifier follows from the name: "Foo" gives com.example.foo. The record alone is enough
// for tests that pass their own process list, so the path need not exist on disk.
AppInfo bundleRecord(const QString& name, const QString& path)
{
    return appRecord(name, QStringLiteral("com.example.") + name.toLower(), path);
}

// The two ways to refresh differ: a list passed in sets the exact sum, while a refresh that
// measures for itself may keep the figure already shown.
TEST_F(ScanTasksTest, RunningStateGivesEveryRunningAppItsFigureAndHoldsItWithinAStep)
{
    const QString bundle = QStringLiteral("/Applications/Foo.app");
    const struct {
        qint64 total;
        // 4194304 is exactly 4 MiB and 4194303 is one byte less, so rounding to a step would show
        // up at this boundary.
        qint64 published;
    } cases[] = {{4194303, 4194303}, {4194304, 4194304}, {12000000, 12000000}};
    for (const auto& c : cases) {
        // A new model per case has no figure left from the case before, so each expectation rests
        // on its own snapshot.
        auto model = makeModel();
        model->setApps({bundleRecord(QStringLiteral("Foo"), bundle)});
        model->refreshRunningApps(QList<RunningProcessEntry> {{10, bundle + QStringLiteral("/Contents/MacOS/Foo"), c.total}});
        EXPECT_EQ(model->apps().first().memoryBytes, c.published) << "a passed snapshot keeps the exact sum";
        EXPECT_TRUE(model->apps().first().isRunning);
    }

    // A fresh snapshot of a small real program (a copy of sleep, a few hundred
    // KB): running, with its own figure, never nothing.
    OwnedProcesses processes;
    const QString real =
        makeBundle(userApps(), QStringLiteral("Kiln"), QStringLiteral("com.example.kiln"), QStringLiteral("/bin/sleep"));
    // The refresh without a list looks at live processes, so the executable started here has to
    // lie inside the bundle for the process to count as Kiln.
    processes.start(executableOf(real, QStringLiteral("Kiln")));
    auto model = makeModel();
    model->setApps({bundleRecord(QStringLiteral("Kiln"), real)});
    model->refreshRunningApps();
    ASSERT_TRUE(model->apps().first().isRunning);
    // The figure depends on the machine, so it is measured once and the cases below are expressed
    // relative to it.
    const qint64 measured = model->apps().first().memoryBytes;
    EXPECT_GT(measured, 0) << "a running application shows its memory";

    // The periodic refresh keeps a shown figure within a 4 MiB step of the
    // fresh one, and replaces one further away.
    const struct {
        // One MiB above the measured figure is within the 4 MiB step, so it stays; 64 MiB above is
        // outside it and gives way to the fresh one.
        qint64 shown;
        bool kept;
    } steps[] = {{measured + 1024 * 1024, true}, {measured + 64 * 1024 * 1024, false}};
    for (const auto& step : steps) {
        // The record is copied from the model with only its figure changed, so it still counts as
        // running and the refresh has a shown value to compare with.
        AppInfo shown = model->apps().first();
        shown.memoryBytes = step.shown;
        model->setApps({shown});
        model->refreshRunningApps();
        // A kept figure can be compared exactly. A replaced one may differ slightly from the first
        // measurement, so it is only bounded: under 4 MiB, which the planted 64 MiB could not
        // meet.
        if (step.kept)
            EXPECT_EQ(model->apps().first().memoryBytes, step.shown);
        else
            EXPECT_LT(model->apps().first().memoryBytes, 4 * 1024 * 1024);
    }
}

TEST_F(ScanTasksTest, ProcessesBelongToTheirBundleOnly)
{
    const QString bundle = QStringLiteral("/Applications/Foo.app");
    // Sharing leading characters is not enough: "/Applications/Foo.app.bak/..." begins with
    // "/Applications/Foo.app" yet lies in another folder. A ".." step has to be resolved first, or
    // "/Applications/Other/../Foo.app" would not match.
    const struct {
        const char* name;
        QString path;
        bool running;
    } cases[] = {
        {"the bundle itself", bundle, true},
        {"inside the bundle", bundle + QStringLiteral("/Contents/MacOS/Foo"), true},
        {"a sibling folder", bundle + QStringLiteral(".bak/Contents/MacOS/Foo"), false},
        {"through a parent step", QStringLiteral("/Applications/Other/../Foo.app/Contents/MacOS/Foo"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel();
        model->setApps({bundleRecord(QStringLiteral("Foo"), bundle)});
        model->refreshRunningApps(QList<RunningProcessEntry> {{1, c.path, 100}});
        EXPECT_EQ(model->apps().first().isRunning, c.running);
    }
}

TEST_F(ScanTasksTest, UnchangedRefreshPublishesNothing)
{
    auto model = makeModel();
    const AppInfo foo = bundleRecord(QStringLiteral("Foo"), QStringLiteral("/Applications/Foo.app"));
    model->setApps({foo});
    // This selection is missing from the inventory on purpose. It survives as long as nothing is
    // published and is dropped once the model reads its selection again, so it shows which of the
    // two happened.
    model->setSelectedApp(bundleRecord(QStringLiteral("Gone"), QStringLiteral("/Applications/Gone.app")));
    // Attached after the setters above, so that their own announcements are not counted.
    QSignalSpy announced(model.get(), &AppModel::objectWillChange);
    // Foo was not running before and is not in the empty list, so its state does not change.
    model->refreshRunningApps(QList<RunningProcessEntry> {});
    EXPECT_EQ(announced.count(), 0);
    EXPECT_EQ(model->selectedApp()->name, QStringLiteral("Gone"));

    // Now Foo turns from idle to running with 7 bytes, which is a change, and the missing
    // selection is cleared.
    model->refreshRunningApps(QList<RunningProcessEntry> {{1, foo.path + QStringLiteral("/Contents/MacOS/Foo"), 7}});
    EXPECT_FALSE(model->selectedApp().has_value()) << "a changing refresh re-reads the selection";
}

TEST_F(ScanTasksTest, FullScanPublishesAndSelects)
{
    makeBundle(userApps(), QStringLiteral("Alder"), QStringLiteral("com.example.alder"));
    makeBundle(userApps(), QStringLiteral("Birch"), QStringLiteral("com.example.birch"));
    auto model = makeModel();
    // Collects every status change in order, so the comparison below also fails on a repeated or
    // an extra line, not only on a wrong one.
    QList<std::optional<QString>> statusLines;
    QObject::connect(model.get(), &AppModel::scanStatusTextChanged, model.get(),
                     [&] { statusLines << model->scanStatusText(); });
    const QFuture<void> first = model->scan();
    EXPECT_TRUE(model->isScanning());
    // A second plain request while one runs is ignored at once.
    const QFuture<void> ignored = model->scan();
    EXPECT_TRUE(ignored.isFinished());
    ASSERT_TRUE(await(first));
    EXPECT_FALSE(model->isScanning());
    EXPECT_TRUE(model->hasCompletedInitialScan());
    EXPECT_EQ(model->apps().size(), 2);
    // Nothing was selected before, so the scan picks the first application, and Alder is listed
    // ahead of Birch.
    ASSERT_TRUE(model->selectedApp().has_value());
    EXPECT_EQ(model->selectedApp()->name, QStringLiteral("Alder"));
    EXPECT_EQ(statusLines, (QList<std::optional<QString>> {QStringLiteral("Scanning installed apps"), std::nullopt}));

    // The selection is kept by identifier across a rescan.
    model->setSelectedApp(model->apps().last());
    ASSERT_TRUE(await(model->scan(true)));
    EXPECT_EQ(model->selectedApp()->name, QStringLiteral("Birch"));
}

// Two rescans at once on a task pool of two threads: each fills a thread and
// reads its applications several at a time, so neither may wait for work
// queued behind the other on that pool.
TEST_F(ScanTasksTest, TwoForcedScansFinishOnATwoThreadPool)
{
    // Sixteen applications are many more than the two threads, so the reading cannot be spread out
    // without queueing.
    for (int i = 0; i < 16; ++i)
        makeBundle(userApps(), QStringLiteral("App%1").arg(i), QStringLiteral("com.example.app%1").arg(i));
    QThreadPool* pool = platform::TaskPool::instance();
    // The pool is shared with the rest of the test program, so its limit is remembered and put
    // back.
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(2);
    auto model = makeModel();
    const QFuture<void> first = model->scan(true);
    const QFuture<void> second = model->scan(true);
    // The outcome is stored rather than asserted here: a failing ASSERT returns at once and would
    // leave the pool at two threads for later tests.
    const bool finished = await(first) && await(second);
    pool->setMaxThreadCount(threads);
    ASSERT_TRUE(finished);
    // Sixteen and not 32: the second result takes the place of the first instead of adding to it.
    EXPECT_EQ(model->apps().size(), 16);
    EXPECT_FALSE(model->isScanning());
}

// A rescan of one application that a newer request overtakes publishes nothing of
// its own; only the newest request's result counts, whichever ends first.
TEST_F(ScanTasksTest, OvertakenScanResultIsDropped)
{
    const QString alder = makeBundle(userApps(), QStringLiteral("Alder"), QStringLiteral("com.example.alder"));
    auto model = makeModel();
    const QFuture<void> older = model->scan(true);
    // Requested straight after the first with no wait between, so the full scan is overtaken while
    // it is still the current one. The last argument limits this rescan to one bundle.
    const QFuture<void> newer = model->scan(true, false, false, QStringLiteral("Checking Alder"), alder);
    EXPECT_EQ(model->scanStatusText(), QStringLiteral("Checking Alder"));
    // The overtaken future has to finish as well, or a caller waiting on it would hang.
    ASSERT_TRUE(await(older));
    ASSERT_TRUE(await(newer));
    // The full scan would have listed Alder; the one-application rescan over an
    // empty inventory adds nothing.
    EXPECT_TRUE(model->apps().isEmpty());
    EXPECT_TRUE(model->hasCompletedInitialScan());
    EXPECT_FALSE(model->isScanning());
    EXPECT_FALSE(model->scanStatusText().has_value());
}

TEST_F(ScanTasksTest, ReleasedModelEndsItsScanWithoutEffect)
{
    makeBundle(userApps(), QStringLiteral("Alder"), QStringLiteral("com.example.alder"));
    auto model = makeModel();
    // The future is held outside the model, so it can still be waited on after the model is
    // destroyed; it must end as cancelled and not stay open.
    const QFuture<void> scan = model->scan();
    model.reset();
    ASSERT_TRUE(await(scan));
    EXPECT_TRUE(scan.isCanceled());
}

TEST_F(ScanTasksTest, OneApplicationRescanReplacesOnlyItsRecord)
{
    const QString alder = makeBundle(userApps(), QStringLiteral("Alder"), QStringLiteral("com.example.alder"));
    makeBundle(userApps(), QStringLiteral("Birch"), QStringLiteral("com.example.birch"));
    auto model = makeModel();
    ASSERT_TRUE(await(model->scan()));
    QList<AppInfo> edited = model->apps();
    // Both records get a false version, so a record that was read again shows "1.0" and one left
    // alone still shows "stale".
    for (AppInfo& app : edited)
        app.version = QStringLiteral("stale");
    model->setApps(edited);

    ASSERT_TRUE(await(model->scan(true, true, false, std::nullopt, alder)));
    ASSERT_EQ(model->apps().size(), 2);
    EXPECT_EQ(model->apps()[0].version, QStringLiteral("1.0"));
    EXPECT_EQ(model->apps()[1].version, QStringLiteral("stale"));

    // Nothing found for the path: the old record stays.
    QDir(alder).removeRecursively();
    ASSERT_TRUE(await(model->scan(true, false, false, std::nullopt, alder)));
    EXPECT_EQ(model->apps()[0].path, alder);
}

TEST_F(ScanTasksTest, StartupInspectionPublishesAndHandsOverItsLaunchItems)
{
    const QString bundle = makeBundle(userApps(), QStringLiteral("Alder"), QStringLiteral("com.example.alder"));
    env().makeDir(QStringLiteral("home/Library/LaunchAgents"));
    // The agent is tied to Alder by its label, which starts with the bundle identifier, and by its
    // program, which is the bundle's own executable.
    env().writeFile(env().home() + QStringLiteral("/Library/LaunchAgents/com.example.alder.agent.plist"),
                    QStringLiteral("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Label</key>"
                                   "<string>com.example.alder.agent</string><key>Program</key><string>%1</string>"
                                   "</dict></plist>")
                        .arg(executableOf(bundle, QStringLiteral("Alder")))
                        .toUtf8());
    auto model = makeModel();
    ASSERT_TRUE(await(model->scan()));
    // The plain scan does not read launch items, so the agent found further down can only come
    // from the inspection.
    ASSERT_TRUE(model->apps().first().launchAgents.isEmpty());

    model->startStartupScan();
    EXPECT_TRUE(model->isScanningStartup());
    EXPECT_EQ(model->startupProgress(), (StartupInspectionProgress {StartupInspectionProgress::Stage::reading, 0, 3}));
    // The inspection hands back no future, so its end is seen through the flag.
    ASSERT_TRUE(waitUntil([&] { return !model->isScanningStartup(); }));
    EXPECT_TRUE(model->hasScannedStartupItems());
    EXPECT_FALSE(model->startupScanCancelled() || model->startupScanFailed());
    ASSERT_EQ(model->apps().first().launchAgents.size(), 1);

    // A later full scan without launch items carries the inspected items over.
    ASSERT_TRUE(await(model->scan(true)));
    EXPECT_EQ(model->apps().first().launchAgents.size(), 1);
}

TEST_F(ScanTasksTest, StartupInspectionStates)
{
    auto model = makeModel();
    // Refused during a removal run.
    model->setCleanupInProgress(true);
    // A refused start leaves no trace: neither the flag nor a start time is set.
    model->startStartupScan();
    EXPECT_FALSE(model->isScanningStartup());
    EXPECT_FALSE(model->startupScanStartedAt().has_value());
    model->setCleanupInProgress(false);

    // Cancel with nothing running still marks the inspection cancelled.
    model->cancelStartupScan();
    EXPECT_TRUE(model->startupScanCancelled());
    EXPECT_FALSE(model->isScanningStartup());

    // A cancel followed at once by a start: only the second one publishes.
    model->startStartupScan();
    model->cancelStartupScan();
    model->startStartupScan();
    // The second start clears the cancelled mark, and the late end of the first run must not set
    // it again.
    EXPECT_FALSE(model->startupScanCancelled());
    ASSERT_TRUE(waitUntil([&] { return !model->isScanningStartup(); }));
    EXPECT_TRUE(model->hasScannedStartupItems());
    EXPECT_FALSE(model->startupScanCancelled() || model->startupScanFailed());

    // An inventory scan that reads launch items cancels a running inspection.
    model->startStartupScan();
    // The second argument asks for launch items, which the inspection is reading too, so the scan
    // takes over from it before the call returns.
    const QFuture<void> scan = model->scan(true, true);
    EXPECT_TRUE(model->startupScanCancelled());
    EXPECT_FALSE(model->isScanningStartup());
    ASSERT_TRUE(await(scan));
}

TEST_F(ScanTasksTest, UnreadableLaunchFolderFailsTheInspection)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder; an unreadable one cannot be made";
    const QString agents = env().makeDir(QStringLiteral("home/Library/LaunchAgents"));
    // An empty permission set takes away reading and entering even for the owner, so listing the
    // folder fails.
    QFile::setPermissions(agents, QFileDevice::Permissions());
    auto model = makeModel();
    // Plants an earlier result, so the test can tell a failure that keeps the list from one that
    // empties it.
    model->setStartupApps({appRecord("Kept", "com.example.kept", "/Applications/Kept.app")});
    model->startStartupScan();
    ASSERT_TRUE(waitUntil([&] { return !model->isScanningStartup(); }));
    // Access comes back only after the inspection has ended; any earlier and the folder might be
    // read after all.
    QFile::setPermissions(agents, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(model->startupScanFailed());
    EXPECT_FALSE(model->startupScanCancelled());
    EXPECT_EQ(model->startupApps().size(), 1) << "the previous result stays";
}

TEST_F(ScanTasksTest, LeftoverScanKeepsTheSelectionByIdentifier)
{
    // No bundle is made in this test, so both files belong to applications that are not installed.
    env().writeFile(env().home() + QStringLiteral("/Library/Caches/com.gonevendor.tool/c"), QByteArray(100, 'c'));
    env().writeFile(env().home() + QStringLiteral("/Library/Preferences/com.othervendor.app.plist"), "p");
    auto model = makeModel();
    const QFuture<void> scan = model->scanLeftovers();
    EXPECT_EQ(model->scanStatusText(), QStringLiteral("Looking for leftovers"));
    EXPECT_TRUE(model->scanLeftovers().isFinished()) << "a second request while one runs is refused";
    ASSERT_TRUE(await(scan));
    EXPECT_TRUE(model->hasScannedLeftovers());
    EXPECT_FALSE(model->scanStatusText().has_value());
    ASSERT_GE(model->leftovers().size(), 2);
    EXPECT_EQ(model->selectedLeftover()->id, model->leftovers().first().id);

    // Taken by value because the rescan replaces the list. The second group is used because the
    // first is what a scan selects by default, which would hide a lost selection.
    const LeftoverGroup second = model->leftovers()[1];
    model->setSelectedLeftover(second);
    ASSERT_TRUE(await(model->scanLeftovers()));
    EXPECT_EQ(model->selectedLeftover()->id, second.id);
}

TEST_F(ScanTasksTest, SafeCleanupScanPublishesEvenWhenEmpty)
{
    auto model = makeModel();
    const QFuture<void> scan = model->scanSafeCleanup();
    EXPECT_EQ(model->scanStatusText(), QStringLiteral("Scanning installers, logs, and caches"));
    ASSERT_TRUE(await(scan));
    // The scanned flag is what separates "looked and found nothing" from "not looked yet", since
    // the list is empty in both cases.
    EXPECT_TRUE(model->hasScannedSafeCleanup());
    EXPECT_FALSE(model->isScanningSafeCleanup());
    EXPECT_TRUE(model->safeCleanupItems().isEmpty());
}

} // namespace
} // namespace sorvane::test
