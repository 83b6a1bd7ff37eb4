// A process stuck in an exec whose close waits on a silent file system holds
// reads of its /proc stat, exe and smaps_rollup on some kernels (6.18), not on
// others (Debian 12's 6.1). The inventory, Running, the performance check and
// the running apps' network check must list everything else beside it,
// whoever's it is.
#include "core/I18n.h"
#include "core/ResourceReader.h"
#include "model/AppModel.h"
#include "network/RunningAppNetworkService.h"
#include "performance/MemoryWorkspaceView.h"
#include "performance/ResourceMonitor.h"
#include "performance/ResourceSampler.h"
#include "platform/BoundedReads.h"
#include "platform/ProcessTable.h"
#include "platform/RunningApplications.h"
#include "removal/ProcessController.h"
#include "scanner/AppScanner.h"
#include "removalworkspace/RunningAppsView.h"
#include "uninstall/CleanupPlanSheet.h"
#include "support/FixtureApp.h"
#include "support/IsolatedEnvironment.h"
#include "support/StuckProcess.h"

#include <QCoreApplication>
#include <QFuture>
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstdio>
#include <future>
#include <memory>
#include <thread>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sorvane {
namespace {

class StuckProcessTest : public test::IsolatedTest {};

// A wait longer than any ordinary listing takes, but bounded: on a tree where
// the readers wait on the stuck process, the test fails instead of hanging.
constexpr int limitMs = 15000;

template<typename Result>
std::optional<Result> within(std::future<Result>& future)
{
    if (future.wait_for(std::chrono::milliseconds(limitMs)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

// Whether this kernel holds reads of the process's stat, exe link and
// smaps_rollup while its exec is stuck, asked apart from the code under test.
// The answer comes on the returned future once the reads return, which they
// do at the latest when the exec is released.
std::shared_future<void> readEntries(pid_t pid)
{
    auto answered = std::make_shared<std::promise<void>>();
    std::shared_future<void> done = answered->get_future().share();
    std::thread([pid, answered] {
        const QString folder = QStringLiteral("/proc/%1/").arg(pid);
        for (const char* name : {"stat", "smaps_rollup"}) {
            QFile entry(folder + QLatin1String(name));
            if (entry.open(QIODevice::ReadOnly))
                entry.readAll();
        }
        (void)QFile::symLinkTarget(folder + QStringLiteral("exe"));
        answered->set_value();
    }).detach();
    return done;
}

// The accounts without names of these tests (the person whose own process is
// stuck, and for the test below another pair), which no other test's
// processes use: a process of the account that runs the tests, stuck, would
// leave every concurrently running test's listing with an unread process.
constexpr const char* ownStuckPerson = "60103";
constexpr const char* unseenAppPerson = "60104";

// Runs the current test once more as the account `uid` (through
// run-unprivileged.sh), with `name` set to `value`; whether it passed, and
// its output.
std::pair<bool, QByteArray> rerunAs(const char* uid, const QString& name, const QString& value)
{
    QProcess person;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(name, value);
    // This test's own temporary folder is root's alone: the script makes the
    // person's in the system's.
    environment.remove(QStringLiteral("TMPDIR"));
    // Nor may the person write root's test report: this run's own result is
    // the one reported.
    environment.remove(QStringLiteral("GTEST_OUTPUT"));
    environment.insert(QStringLiteral("SORVANE_UNPRIVILEGED_UID"), QString::fromLatin1(uid));
    person.setProcessEnvironment(environment);
    person.setProcessChannelMode(QProcess::MergedChannels);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    person.start(QStringLiteral(SORVANE_RUN_UNPRIVILEGED),
                 {QCoreApplication::applicationFilePath(),
                  QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    if (!person.waitForFinished(120000)) {
        person.kill();
        person.waitForFinished();
        return {false, "the person's run did not end\n" + person.readAll()};
    }
    const QByteArray output = person.readAll();
    return {person.exitCode() == 0 && output.contains("[  PASSED  ] 1 test"), output};
}

QString makeKilnIn(test::IsolatedEnvironment& env)
{
    const QString bundle = env.makeDir(QStringLiteral("home/Applications")) + QStringLiteral("/Kiln.app");
    return test::makeFixtureApp(bundle, QStringLiteral("Kiln"),
                                {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.kiln")},
                                 {QStringLiteral("CFBundleName"), QStringLiteral("Kiln")},
                                 {QStringLiteral("CFBundleExecutable"), QStringLiteral("Kiln")}});
}

// The listings beside the stuck process `pid`, of this account (`own`) or
// another's: Kiln (running, `kiln` its process) stays listed everywhere.
void listsTheRestBeside(pid_t pid, bool own, const QString& bundle, qint32 kiln)
{
    // The performance check's reading (the running applications with it),
    // off this thread so a wait fails the test rather than holding it.
    auto sampled = std::async(std::launch::async, [] {
        ResourceSampler sampler;
        return sampler.sample(ResourceReader::targets(), QCoreApplication::applicationFilePath());
    });
    const auto snapshot = within(sampled);
    EXPECT_TRUE(snapshot) << "the performance check waits on the stuck process";
    if (snapshot) {
        QStringList names;
        for (const ResourceAppRow& row : snapshot->rows)
            names.append(row.name);
        EXPECT_TRUE(names.contains(QStringLiteral("Kiln"))) << names.join(QLatin1Char(',')).toStdString();
        for (const ResourceAppRow& row : snapshot->rows) {
            for (const ResourceProcess& process : row.processes)
                EXPECT_NE(process.pid, pid) << "the stuck process is left out";
        }
    }
    // Of another account's process it read the status alone, which never
    // waits. (Root's inspection of launch items below reads every executable
    // link.)
    if (!own) {
        EXPECT_FALSE(platform::BoundedReads::isStuck(pid)) << "another account's process has only its status read";
    }

    // The inventory with its launch items (which look at every process of
    // the machine), then Running's rows.
    AppModel model;
    const QFuture<void> scan = model.scan(true, false, true);
    const bool scanned = test::waitUntil([&] { return scan.isFinished(); }, limitMs);
    EXPECT_TRUE(scanned) << "the inventory waits on the stuck process";
    if (scanned) {
        ASSERT_EQ(model.apps().size(), 1);
        EXPECT_EQ(model.apps().first().name, QStringLiteral("Kiln"));
        EXPECT_TRUE(model.apps().first().isRunning);
        RunningAppsView view(model);
        QStringList rows;
        for (const QWidget* row : view.findChildren<QWidget*>(QStringLiteral("runningRow")))
            rows.append(row->accessibleName());
        EXPECT_EQ(rows, QStringList {QStringLiteral("Kiln")});
    }

    // The running apps' network check of the fixture, its process tree included.
    auto inspected = std::async(std::launch::async, [kiln, bundle] {
        return RunningAppNetworkService::inspect({{QStringLiteral("kiln"), QStringLiteral("Kiln"),
                                                   QStringLiteral("com.example.kiln"), bundle, kiln}});
    });
    const auto report = within(inspected);
    EXPECT_TRUE(report) << "the network check waits on the stuck process";
    if (report) {
        EXPECT_EQ(report->errorMessage, std::nullopt);
        EXPECT_EQ(report->snapshots.size(), 1);
    }

    // Where the kernel holds its entries, the readers skip the user's own until
    // they answer; where it does not, nothing is stuck.
    if (own) {
        const bool entriesWait = readEntries(pid).wait_for(std::chrono::seconds(1)) != std::future_status::ready;
        EXPECT_EQ(platform::BoundedReads::isStuck(pid), entriesWait) << "its entries are skipped until they answer";
    }
    test::waitUntil([&] { return scan.isFinished(); }, limitMs);
}

TEST_F(StuckProcessTest, AppsRunningAndThePerformanceAndNetworkChecksListTheRestBesideIt)
{
    const QString executable = makeKilnIn(env());
    const QString bundle = executable.section(QLatin1Char('/'), 0, -4);
    // As the person whose own process is stuck (named by root's run below).
    if (const QByteArray own = qgetenv("SORVANE_STUCK_OWN"); !own.isEmpty()) {
        test::OwnedProcesses running;
        running.start(executable, {QStringLiteral("600")});
        listsTheRestBeside(pid_t(own.toInt()), true, bundle, qint32(running.last().processId()));
        return;
    }
    if (const QString reason = test::StuckProcess::unavailable(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();

    {
        SCOPED_TRACE("another account's");
        test::OwnedProcesses running;
        running.start(executable, {QStringLiteral("600")});
        test::StuckProcess stuck;
        QString error;
        const pid_t pid = stuck.start(env().tempDir(), QStringLiteral("nobody"), &error);
        ASSERT_GT(pid, 0) << error.toStdString();
        listsTheRestBeside(pid, false, bundle, qint32(running.last().processId()));
        const std::shared_future<void> entries = readEntries(pid);
        // Ends the wait; whatever still waited finishes now.
        stuck.release();
        EXPECT_EQ(entries.wait_for(std::chrono::milliseconds(limitMs)), std::future_status::ready);
        EXPECT_TRUE(test::waitUntil([&] { return !platform::BoundedReads::isStuck(pid); }, limitMs))
            << "a read that answers frees its entry";
    }
    {
        SCOPED_TRACE("the person's own");
        test::StuckProcess stuck;
        QString error;
        const pid_t pid = stuck.start(env().tempDir(), QString::fromLatin1(ownStuckPerson), &error);
        ASSERT_GT(pid, 0) << error.toStdString();
        const std::shared_future<void> entries = readEntries(pid);
        const auto [passed, output] = rerunAs(ownStuckPerson, QStringLiteral("SORVANE_STUCK_OWN"), QString::number(pid));
        EXPECT_TRUE(passed) << output.toStdString();
        stuck.release();
        EXPECT_EQ(entries.wait_for(std::chrono::milliseconds(limitMs)), std::future_status::ready);
    }
}

// Where a process of the user's own cannot be read (its exec stuck, on kernels
// whose reads wait on it), an app not seen running is not known to be
// stopped: the screens say that processes could not be read, and its removal
// refuses, saying why, rather than move a bundle that may be running.
TEST_F(StuckProcessTest, AnAppNotSeenBesideAnUnreadProcessIsNotKnownToBeStopped)
{
    // Root starts the person's stuck process, asks the kernel whether its
    // entries wait, and runs the rest as the person.
    const QByteArray given = qgetenv("SORVANE_STUCK_UNSEEN");
    if (given.isEmpty()) {
        if (const QString reason = test::StuckProcess::unavailable(); !reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        test::StuckProcess stuck;
        QString error;
        const pid_t pid = stuck.start(env().tempDir(), QString::fromLatin1(unseenAppPerson), &error);
        ASSERT_GT(pid, 0) << error.toStdString();
        const bool unread = readEntries(pid).wait_for(std::chrono::seconds(1)) != std::future_status::ready;
        const auto [passed, output] = rerunAs(unseenAppPerson, QStringLiteral("SORVANE_STUCK_UNSEEN"),
                                              QStringLiteral("%1 %2").arg(pid).arg(int(unread)));
        EXPECT_TRUE(passed) << output.toStdString();
        return;
    }
    const QList<QByteArray> words = given.split(' ');
    ASSERT_EQ(words.size(), 2);
    const bool unread = words[1] == "1";
    const QString apps = env().makeDir(QStringLiteral("home/Applications"));
    const auto makeApp = [&](const QString& name) {
        return test::makeFixtureApp(apps + QLatin1Char('/') + name + QStringLiteral(".app"), name,
                                    {{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.") + name.toLower()},
                                     {QStringLiteral("CFBundleName"), name},
                                     {QStringLiteral("CFBundleExecutable"), name}});
    };
    const QString kiln = makeApp(QStringLiteral("Kiln"));
    makeApp(QStringLiteral("Idle"));
    const QString idleBundle = apps + QStringLiteral("/Idle.app");
    test::OwnedProcesses running;
    running.start(kiln, {QStringLiteral("600")});

    AppModel model;
    const QFuture<void> scan = model.scan(true, false, true);
    ASSERT_TRUE(test::waitUntil([&] { return scan.isFinished(); }, limitMs));
    std::optional<AppInfo> idle;
    for (const AppInfo& app : model.apps()) {
        if (app.name == QLatin1String("Kiln")) {
            EXPECT_TRUE(app.isRunning);
        }
        if (app.name == QLatin1String("Idle"))
            idle = app;
    }
    ASSERT_TRUE(idle);
    EXPECT_FALSE(idle->isRunning);
    EXPECT_EQ(idle->runningUnknown, unread);
    EXPECT_EQ(ProcessController::runningState(*idle),
              unread ? ProcessController::RunningState::unknown : ProcessController::RunningState::notRunning);
    EXPECT_TRUE(ProcessController::isAppRunning(*idle) == unread) << "an unknown state is never taken for stopped";

    // Running says so beside the app it does see.
    RunningAppsView runningView(model);
    EXPECT_EQ(runningView.findChild<QLabel*>(QStringLiteral("processesUnread")) != nullptr, unread);
    QStringList rows;
    for (const QWidget* row : runningView.findChildren<QWidget*>(QStringLiteral("runningRow")))
        rows.append(row->accessibleName());
    EXPECT_EQ(rows, QStringList {QStringLiteral("Kiln")});

    // So does the performance check.
    ResourceSampler sampler;
    const ResourceSnapshot snapshot = sampler.sample(ResourceReader::targets(), QCoreApplication::applicationFilePath());
    EXPECT_EQ(snapshot.unreadProcesses > 0, unread);
    auto* monitor = new ResourceMonitor;
    monitor->setSnapshot(snapshot);
    MemoryWorkspaceView performance(model, monitor);
    const QLabel* note = performance.findChild<QLabel*>(QStringLiteral("processesUnread"));
    ASSERT_TRUE(note);
    EXPECT_EQ(!note->isHidden(), unread);

    // Its removal review says why it may be running.
    {
        CleanupPlanSheet review(&model, *idle);
        EXPECT_EQ(review.noteTexts().contains(I18n::t(QStringLiteral("reviewRunningUnknown"), model.language())), unread)
            << review.noteTexts().join(QLatin1Char('|')).toStdString();
    }

    // The removal of the app not seen running.
    QList<CleanupCandidate> bundle;
    for (const CleanupCandidate& item : idle->cleanupCandidates) {
        if (item.kind == CleanupCandidate::Kind::appBundle)
            bundle.append(item);
    }
    ASSERT_EQ(bundle.size(), 1);
    const QFuture<void> removal = model.moveCleanupCandidatesToTrash(*idle, bundle);
    ASSERT_TRUE(test::waitUntil([&] { return removal.isFinished(); }, limitMs));
    EXPECT_EQ(QFileInfo::exists(idleBundle), unread) << "moved although it may be running";
    if (unread) {
        EXPECT_EQ(model.actionMessage(), I18n::t(QStringLiteral("removalRunningUnknown"), model.language()).arg(QStringLiteral("Idle")));
    }
}

// A running app is known to run, or not known not to run, whatever hides its
// executable's path: a process that is not dumpable (the kernel refuses its
// exe link even to its owner), or a ~/Applications that is a link to another
// folder (the kernel gives the exe link resolved, the inventory the path it
// found). A process that is not dumpable leaves the apps whose executables
// have its kernel name not known to be stopped, and only those. Each row runs
// as the person whose app it is, an account without a
// name of its own when root runs the tests: a process of the account running
// the tests that cannot be read would leave every concurrently running test's
// listing with an unread process.
constexpr const char* hiddenAppPerson = "60105";

TEST_F(StuckProcessTest, ARunningAppIsNeverTakenForStoppedWhateverHidesItsExecutable)
{
    const QByteArray given = qgetenv("SORVANE_HIDDEN_APP");
    QString nonDumpable;
    if (given.isEmpty() && ::geteuid() == 0) {
        // The person must reach the fixture program wherever the build lies.
        QTemporaryDir scratch(QStringLiteral("/tmp/sorvane-fixture-XXXXXX"));
        ASSERT_TRUE(scratch.isValid());
        QFile::setPermissions(scratch.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                  | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        const QString program = scratch.filePath(QStringLiteral("NonDumpable"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(SORVANE_NON_DUMPABLE), program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                                           | QFile::ReadGroup | QFile::ExeGroup);
        const auto [passed, output] = rerunAs(hiddenAppPerson, QStringLiteral("SORVANE_HIDDEN_APP"), program);
        EXPECT_TRUE(passed) << output.toStdString();
        return;
    }
    if (given.isEmpty()) {
        // The account running the tests: a process of its own that cannot be
        // read would reach the other tests running beside this one.
        std::printf("the non-dumpable row runs only when root runs the tests, as an account of its own\n");
    } else {
        nonDumpable = QString::fromLocal8Bit(given);
    }

    struct Row {
        const char* name;
        bool notDumpable;
        bool linkedFolder;
        bool identifier;
    };
    const Row rows[] = {
        {"a process that is not dumpable", true, false, true},
        {"a linked Applications folder, the bundle with an identifier", false, true, true},
        {"a linked Applications folder, the bundle without one", false, true, false},
    };
    // Beside them, a process of the person's own that truly has no executable
    // (a zombie, as a kernel thread has none): it is no unread process.
    char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
    pid_t zombie = 0;
    ASSERT_EQ(::posix_spawn(&zombie, "/bin/true", nullptr, nullptr, argv, environ), 0);
    const auto reaped = qScopeGuard([zombie] { ::waitpid(zombie, nullptr, 0); });
    ASSERT_TRUE(test::waitUntil([zombie] {
        const auto status = platform::ProcessTable::status(zombie);
        return status && status->state == 'Z';
    }, limitMs));

    const QString home = env().makeDir(QStringLiteral("home"));
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.notDumpable && nonDumpable.isEmpty())
            continue;
        const QString apps = home + QStringLiteral("/Applications");
        QFile::remove(apps);
        QDir(apps).removeRecursively();
        const QString name = QStringLiteral("Hidden%1").arg(++index);
        QString folder = apps;
        if (row.linkedFolder) {
            folder = env().makeDir(QStringLiteral("home/Elsewhere%1").arg(index));
            ASSERT_TRUE(QFile::link(folder, apps));
        } else {
            QDir().mkpath(apps);
        }
        QVariantMap plist {{QStringLiteral("CFBundleName"), name}, {QStringLiteral("CFBundleExecutable"), name}};
        if (row.identifier)
            plist.insert(QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.example.") + name.toLower());
        const QString executable = test::makeFixtureApp(folder + QLatin1Char('/') + name + QStringLiteral(".app"), name,
                                                        plist, row.notDumpable ? nonDumpable : QStringLiteral("/bin/sleep"));
        test::OwnedProcesses running;
        running.start(executable, {QStringLiteral("600")});
        if (row.notDumpable) {
            ASSERT_TRUE(running.waitForLineFromLast());
        }

        AppModel model;
        const QFuture<void> scan = model.scan(true, false, true);
        ASSERT_TRUE(test::waitUntil([&] { return scan.isFinished(); }, limitMs));
        ASSERT_EQ(model.apps().size(), 1);
        const AppInfo app = model.apps().first();
        EXPECT_EQ(app.path, apps + QLatin1Char('/') + name + QStringLiteral(".app")) << "found through the link";
        const ProcessController::RunningState state = ProcessController::runningState(app);
        if (row.notDumpable) {
            // Whether it runs is not known: its removal refuses, saying why.
            EXPECT_FALSE(app.isRunning);
            EXPECT_TRUE(app.runningUnknown);
            EXPECT_EQ(state, ProcessController::RunningState::unknown);
            EXPECT_TRUE(ProcessController::isAppRunning(app));
            try {
                ProcessController::quitApp(app, true);
                ADD_FAILURE() << "the quit returned as if nothing ran";
            } catch (const ProcessController::ProcessError& error) {
                EXPECT_EQ(error.errorCase(), ProcessController::ProcessError::Case::unreadable);
            }
            EXPECT_EQ(running.last().state(), QProcess::Running) << "nothing is signalled";
            QList<CleanupCandidate> bundle;
            for (const CleanupCandidate& item : app.cleanupCandidates) {
                if (item.kind == CleanupCandidate::Kind::appBundle)
                    bundle.append(item);
            }
            ASSERT_EQ(bundle.size(), 1);
            const QFuture<void> removal = model.moveCleanupCandidatesToTrash(app, bundle);
            ASSERT_TRUE(test::waitUntil([&] { return removal.isFinished(); }, limitMs));
            EXPECT_TRUE(QFileInfo::exists(executable)) << "a bundle that may be running was moved";
            EXPECT_EQ(model.actionMessage(), I18n::t(QStringLiteral("removalRunningUnknown"), model.language()).arg(name));
            // An app whose executables have other names is not what it runs:
            // a key agent that is not dumpable leaves the rest known.
            AppInfo other;
            other.id = other.path = env().makeDir(QStringLiteral("home/Other")) + QStringLiteral("/Other.app");
            test::makeFixtureApp(other.path, QStringLiteral("Other"), {{QStringLiteral("CFBundleExecutable"), QStringLiteral("Other")}});
            EXPECT_EQ(ProcessController::runningState(other), ProcessController::RunningState::notRunning);
            EXPECT_NO_THROW(ProcessController::quitApp(other, false));
            continue;
        }
        EXPECT_TRUE(app.isRunning) << "the inventory";
        EXPECT_FALSE(app.runningUnknown);
        EXPECT_EQ(state, ProcessController::RunningState::running);
        RunningAppsView view(model);
        QStringList shown;
        for (const QWidget* entry : view.findChildren<QWidget*>(QStringLiteral("runningRow")))
            shown.append(entry->accessibleName());
        EXPECT_EQ(shown, QStringList {name}) << "Running";
        // Asked to quit through the path the inventory found, the app ends.
        ProcessController::quitApp(app, false);
        EXPECT_TRUE(running.last().waitForFinished(limitMs)) << "quit by its linked path";
        EXPECT_EQ(ProcessController::runningState(app), ProcessController::RunningState::notRunning);
    }
}

// The person's app beside another account's processes stuck in exec, as many
// as the parameter. The reading runs as an ordinary person (through
// run-unprivileged.sh, running this same test with the stuck processes named
// in SORVANE_STUCK_PERSON); the person and the owner of the stuck processes
// are accounts without names of this test's own, which no other test's
// processes use, and root starts the stuck processes.
constexpr const char* personAccount = "60101";
constexpr const char* otherAccount = "60102";
class OthersStuckProcessesTest : public test::IsolatedTest, public ::testing::WithParamInterface<int> {
protected:
    QString makeKiln() { return makeKilnIn(env()); }
    static AppInfo kilnInfo(const QString& executable)
    {
        AppInfo kiln;
        kiln.id = kiln.path = executable.section(QLatin1Char('/'), 0, -4);
        kiln.name = QStringLiteral("Kiln");
        kiln.bundleIdentifier = QStringLiteral("com.example.kiln");
        return kiln;
    }
    static bool lists(const QList<platform::RunningApplications::RunningApplication>& running, const QString& bundle)
    {
        return std::any_of(running.begin(), running.end(), [&](const auto& app) { return app.bundlePath == bundle; });
    }
    void asThePerson(const QList<pid_t>& stuck);
};

void OthersStuckProcessesTest::asThePerson(const QList<pid_t>& stuck)
{
    const QString executable = makeKiln();
    const AppInfo kiln = kilnInfo(executable);
    test::OwnedProcesses running;
    running.start(executable, {QStringLiteral("600")});

    // The startup-items inspection first: it looks at the processes of the
    // whole machine, another account's stuck ones among them.
    auto inspected = std::async(std::launch::async, [] { return AppScanner::inspectStartupItems({}, {}); });
    EXPECT_TRUE(within(inspected)) << "the startup-items inspection waits on another account's processes";

    EXPECT_TRUE(lists(platform::RunningApplications::list(), kiln.path)) << "the running list";
    EXPECT_EQ(ProcessController::runningState(kiln), ProcessController::RunningState::running);

    AppModel model;
    const QFuture<void> scan = model.scan(true, false, true);
    ASSERT_TRUE(test::waitUntil([&] { return scan.isFinished(); }, limitMs)) << "the inventory waits";
    ASSERT_EQ(model.apps().size(), 1);
    EXPECT_TRUE(model.apps().first().isRunning);
    EXPECT_FALSE(model.apps().first().runningUnknown) << "nothing of the person's own was left unread";
    RunningAppsView view(model);
    QStringList rows;
    for (const QWidget* row : view.findChildren<QWidget*>(QStringLiteral("runningRow")))
        rows.append(row->accessibleName());
    EXPECT_EQ(rows, QStringList {QStringLiteral("Kiln")}) << "Running";

    auto sampled = std::async(std::launch::async, [] {
        ResourceSampler sampler;
        return sampler.sample(ResourceReader::targets(), QCoreApplication::applicationFilePath());
    });
    const auto snapshot = within(sampled);
    ASSERT_TRUE(snapshot) << "the performance check waits";
    QStringList names;
    for (const ResourceAppRow& row : snapshot->rows)
        names.append(row.name);
    EXPECT_TRUE(names.contains(QStringLiteral("Kiln"))) << "the performance check: " << names.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(snapshot->unreadProcesses, 0);

    // Of the other account's processes only the status was read, which never
    // waits: no reader thread was given up on them.
    EXPECT_EQ(platform::BoundedReads::stuckThreads(), 0);
    for (const pid_t pid : stuck)
        EXPECT_FALSE(platform::BoundedReads::isStuck(pid)) << pid;
    EXPECT_TRUE(ProcessController::isAppRunning(kiln));
}

TEST_P(OthersStuckProcessesTest, ThePersonsAppStaysListedAndTheirThreadsStayTheirs)
{
    if (const QByteArray named = qgetenv("SORVANE_STUCK_PERSON"); !named.isEmpty()) {
        QList<pid_t> stuck;
        for (const QByteArray& pid : named.split(','))
            stuck.append(pid_t(pid.toInt()));
        asThePerson(stuck);
        return;
    }
    if (const QString reason = test::StuckProcess::unavailable(); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    const int count = GetParam();
    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    if (pidMax.open(QIODevice::ReadOnly) && pidMax.readAll().trimmed().toInt() < 4 * count + 1000)
        GTEST_SKIP() << "too few process identifiers for " << count << " stuck processes";

    test::StuckProcess other;
    QString error;
    const QList<pid_t> stuck = other.start(env().tempDir(), QString::fromLatin1(otherAccount), count, &error);
    ASSERT_EQ(stuck.size(), count) << error.toStdString();
    const bool entriesWait = readEntries(stuck.first()).wait_for(std::chrono::seconds(1)) != std::future_status::ready;

    // The person's reading.
    QStringList pids;
    for (const pid_t pid : stuck)
        pids.append(QString::number(pid));
    const auto [passed, output] = rerunAs(personAccount, QStringLiteral("SORVANE_STUCK_PERSON"), pids.join(QLatin1Char(',')));
    EXPECT_TRUE(passed) << output.toStdString();

    // Root reads every account's executables for the inspection: the other
    // account's stuck ones hold no more than their share of the reader
    // threads, and root's own app stays listed.
    const QString executable = makeKiln();
    const AppInfo kiln = kilnInfo(executable);
    test::OwnedProcesses running;
    running.start(executable, {QStringLiteral("600")});
    auto inspected = std::async(std::launch::async, [] { return AppScanner::runningExecutables(); });
    const auto executables = within(inspected);
    ASSERT_TRUE(executables) << "root's machine-wide read waits on the stuck processes";
    EXPECT_EQ(executables->complete, !entriesWait) << "the unread processes are said to be unread";
    ASSERT_TRUE(executables->paths);
    EXPECT_TRUE(executables->paths->contains(executable));
    EXPECT_LE(platform::BoundedReads::stuckThreads(), platform::BoundedReads::othersThreads);
    EXPECT_TRUE(lists(platform::RunningApplications::list(), kiln.path));
    EXPECT_TRUE(ProcessController::isAppRunning(kiln));

    other.release();
    EXPECT_TRUE(test::waitUntil([] { return platform::BoundedReads::stuckThreads() == 0; }, limitMs));
}

INSTANTIATE_TEST_SUITE_P(Counts, OthersStuckProcessesTest, ::testing::Values(20, 200));

} // namespace
} // namespace sorvane
