/*
 * Checks how running processes are turned into applications, how applications become resource
 * targets, and that a request to end one reaches the right process. The tests of live behaviour
 * start real programs, mostly from bundles made under an isolated root, and look them up by
 * process identifier in the current list. A process is known by its identifier together with its
 * start time. Two rule tests work on plain paths and made-up records instead, with no process
 * started.
 */
#include "support/FixtureApp.h"

#include "core/ResourceReader.h"
#include "platform/ProcessTable.h"
#include "platform/RunningApplications.h"
#include "support/IsolatedEnvironment.h"

#include <QFileInfo>

#include <csignal>
#include <unistd.h>

using namespace sorvane;
using platform::RunningApplications::RunningApplication;
using sorvane::test::IsolatedTest;
using sorvane::test::makeFixtureApp;
using sorvane::test::OwnedProcesses;
namespace Apps = platform::RunningApplications;

namespace {

class RunningApplicationsTest : public IsolatedTest {
protected:
    // The canonical location of a bundle under the test root, as /proc reports it.
    QString bundle(const QString& relative)
    {
        // canonicalFilePath() gives an empty string for a path that does not exist, so the root
        // must be there first. The relative part is appended unresolved and may name a bundle
        // still to be made.
        return QFileInfo(env().root()).canonicalFilePath() + "/" + relative;
    }

    // Takes a new list on each call, so the result shows the state at that moment. An empty result
    // means the process is not listed as an application, even if it runs.
    std::optional<RunningApplication> find(qint64 pid)
    {
        for (const RunningApplication& app : Apps::list()) {
            if (app.processIdentifier == pid)
                return app;
        }
        return std::nullopt;
    }

    static std::optional<ResourceAppTarget> findTarget(const QList<ResourceAppTarget>& targets, qint64 pid)
    {
        for (const ResourceAppTarget& t : targets) {
            if (t.pid == pid)
                return t;
        }
        return std::nullopt;
    }
};

} // namespace

TEST(RunningApplicationsRuleTest, BundleOfAnExecutable)
{
    // The bundle is the nearest .app folder with the executable directly in Contents/MacOS, hence
    // Inner.app and not Outer.app in the second row. Linux adds " (deleted)" to the link of a
    // running file that was removed; that suffix does not hide the bundle. A relative path, a
    // folder named just ".app", an extra subfolder or an empty file name gives an empty result.
    const struct {
        const char* executable;
        const char* bundle;
    } cases[] = {
        {"/Applications/Foo.app/Contents/MacOS/Foo", "/Applications/Foo.app"},
        {"/A/Outer.app/Contents/Frameworks/Inner.app/Contents/MacOS/Inner", "/A/Outer.app/Contents/Frameworks/Inner.app"},
        {"/Applications/Foo.app/Contents/MacOS/Foo (deleted)", "/Applications/Foo.app"},
        {"/Applications/Foo.app/Contents/MacOS/sub/Foo", ""},
        {"/Applications/Foo.app/Contents/Resources/tool", ""},
        {"/Applications/Foo.app.old/Contents/MacOS/Foo", ""},
        {"/Applications/.app/Contents/MacOS/Foo", ""},
        {"/Applications/Foo.app/Contents/MacOS/", ""},
        {"Foo.app/Contents/MacOS/Foo", ""},
        {"/usr/bin/sleep", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Apps::bundleForExecutable(c.executable), QString(c.bundle)) << c.executable;
}

TEST_F(RunningApplicationsTest, FixtureApplicationsAreFoundWithTheirBundleInformation)
{
    const QVariantMap named{{"CFBundleIdentifier", "test.sorvane.Named"},
                            {"CFBundleName", "Short Name"},
                            {"CFBundleDisplayName", "Display Name"}};
    const QVariantMap shortOnly{{"CFBundleIdentifier", "test.sorvane.Short"}, {"CFBundleName", "Short Only"}};
    // Values of the wrong type count as absent: 42 is not turned into the text "42".
    const QVariantMap wrongTypes{{"CFBundleIdentifier", 42}, {"CFBundleName", QVariantList{"x"}}};
    const struct {
        const char* bundle;
        QVariantMap plist;
        const char* name;
        const char* identifier;
    } cases[] = {
        {"Applications/Named.app", named, "Display Name", "test.sorvane.Named"},
        {"Applications/Short.app", shortOnly, "Short Only", "test.sorvane.Short"},
        {"Applications/Bare.app", {}, "", ""},
        {"Applications/Odd.app", wrongTypes, "", ""},
    };
    OwnedProcesses owned;
    for (const auto& c : cases) {
        const QString exe = makeFixtureApp(bundle(c.bundle), "Main", c.plist);
        const qint64 pid = owned.start(exe);
        const auto app = find(pid);
        ASSERT_TRUE(app) << c.bundle;
        EXPECT_EQ(app->bundlePath, bundle(c.bundle));
        EXPECT_EQ(app->executablePath, exe);
        EXPECT_EQ(app->localizedName, QString(c.name)) << c.bundle;
        EXPECT_EQ(app->bundleIdentifier, QString(c.identifier)) << c.bundle;
        EXPECT_EQ(app->startMicroseconds, ResourceReader::identity(std::int32_t(pid)));
        ASSERT_TRUE(app->launchDate);
        // Integer division drops the last three digits: 1,234,567 microseconds become 1234
        // milliseconds.
        EXPECT_EQ(app->launchDate->toMSecsSinceEpoch(), qint64(app->startMicroseconds / 1000));
        EXPECT_FALSE(app->active);
    }
    // A plain program outside any bundle is no application.
    const qint64 plain = owned.start("/bin/sleep");
    EXPECT_FALSE(find(plain));
}

TEST_F(RunningApplicationsTest, AWorkerForkedFromTheSameExecutableIsNotASecondApplication)
{
    const QString exe = makeFixtureApp(bundle("Applications/Shell.app"), "Shell", {}, "/bin/sh");
    OwnedProcesses owned;
    // The outer copy starts an inner copy of the same executable and waits for
    // it; the inner one waits for input that never comes.
    const qint64 outer = owned.start(exe, {"-c", "\"$0\" -c 'read line'; exit 0", exe});
    const auto innerRuns = [&] {
        int copies = 0;
        for (const ResourceProcess& p : ResourceReader::processes())
            copies += p.path == exe ? 1 : 0;
        return copies == 2;
    };
    // Both copies must run before the list is taken; with the outer one alone, a count of 1 would
    // prove nothing.
    ASSERT_TRUE(test::waitUntil(innerRuns));
    int listed = 0;
    for (const RunningApplication& app : Apps::list()) {
        if (app.bundlePath == bundle("Applications/Shell.app")) {
            ++listed;
            EXPECT_EQ(app.processIdentifier, outer);
        }
    }
    EXPECT_EQ(listed, 1);
}

TEST_F(RunningApplicationsTest, TargetsLeaveOutNestedApplications)
{
    const QString outerExe = makeFixtureApp(bundle("Applications/Outer.app"), "Outer",
                                            {{"CFBundleIdentifier", "test.sorvane.Outer"}});
    const QString innerExe = makeFixtureApp(bundle("Applications/Outer.app/Contents/Frameworks/Inner.app"), "Inner");
    const QString plainExe = makeFixtureApp(bundle("Applications/No Name.v2.app"), "Plain");
    OwnedProcesses owned;
    const qint64 outer = owned.start(outerExe);
    const qint64 inner = owned.start(innerExe);
    const qint64 plain = owned.start(plainExe);
    ASSERT_TRUE(find(inner)); // the nested bundle runs as an application of its own...

    const auto targets = ResourceReader::targets();
    EXPECT_FALSE(findTarget(targets, inner)); // ...but is not a target
    const auto outerTarget = findTarget(targets, outer);
    ASSERT_TRUE(outerTarget);
    EXPECT_EQ(outerTarget->path, bundle("Applications/Outer.app"));
    EXPECT_EQ(outerTarget->name, "Outer");
    EXPECT_EQ(outerTarget->bundleID, "test.sorvane.Outer");
    EXPECT_EQ(outerTarget->started, ResourceReader::identity(std::int32_t(outer)));
    const auto plainTarget = findTarget(targets, plain);
    ASSERT_TRUE(plainTarget);
    // Without a name in the plist the target is called after its folder, and just the final .app
    // is cut off, so the dot in "No Name.v2" stays.
    EXPECT_EQ(plainTarget->name, "No Name.v2");
    EXPECT_EQ(plainTarget->bundleID, "");
}

TEST(ResourceTargetRuleTest, TargetRuleOverListedApplications)
{
    const auto app = [](pid_t pid, QString bundle, QString exe, QString name = {}) {
        RunningApplication a;
        a.processIdentifier = pid;
        a.bundlePath = std::move(bundle);
        a.executablePath = std::move(exe);
        a.localizedName = std::move(name);
        return a;
    };
    // Pids 1, 3 and 8 remain. Pid 2 is nested in another bundle, 4 runs an executable from a
    // different bundle, 5 has no bundle, 6 no executable and 7 no start time. Pid 8 is kept with
    // its path tidied from "/A/./Dot.app/" to "/A/Dot.app".
    const QList<RunningApplication> running = {
        app(1, "/A/Foo.app", "/A/Foo.app/Contents/MacOS/Foo", "Foo Localised"),
        app(2, "/A/Foo.app/Contents/Frameworks/In.app", "/A/Foo.app/Contents/Frameworks/In.app/Contents/MacOS/In"),
        app(3, "/A/Tool.app", "/usr/bin/tool"),            // executable outside any bundle: root is the bundle
        app(4, "/A/Moved.app", "/B/Other.app/Contents/MacOS/x"), // executable in another bundle
        app(5, "", "/A/NoBundle.app/Contents/MacOS/x"),
        app(6, "/A/NoExe.app", ""),
        app(7, "/A/Gone.app", "/A/Gone.app/Contents/MacOS/Gone"),   // no start time
        app(8, "/A/./Dot.app/", "/A/Dot.app/Contents/MacOS/Dot"),
    };
    // Takes the place of the system's process data: pid 1 gets start 1001, pid 7 gets none, as if
    // it had ended.
    const auto identity = [](std::int32_t pid) -> std::optional<std::uint64_t> {
        return pid == 7 ? std::nullopt : std::optional<std::uint64_t>(1000 + pid);
    };
    const auto targets = ResourceReader::detail::targets(running, identity);
    QList<std::int32_t> pids;
    for (const auto& t : targets)
        pids.append(t.pid);
    // The targets keep the order of the input, which the indexed checks below rely on.
    EXPECT_EQ(pids, (QList<std::int32_t>{1, 3, 8}));
    ASSERT_EQ(targets.size(), 3);
    EXPECT_EQ(targets[0].name, "Foo Localised");
    EXPECT_EQ(targets[0].started, 1001u);
    EXPECT_EQ(targets[1].path, "/A/Tool.app");
    EXPECT_EQ(targets[2].path, "/A/Dot.app");
}

TEST_F(RunningApplicationsTest, TerminateReachesOnlyTheSameProcess)
{
    const QString exe = makeFixtureApp(bundle("Applications/Quit.app"), "Quit");
    const struct {
        const char* name;
        bool force;
        bool staleStart;
        bool signalled;
    } cases[] = {
        {"terminate", false, false, true},
        {"force", true, false, true},
        {"terminate with a stale start", false, true, false},
        {"force with a stale start", true, true, false},
    };
    for (const auto& c : cases) {
        OwnedProcesses owned;
        const qint64 pid = owned.start(exe);
        auto app = find(pid);
        ASSERT_TRUE(app) << c.name;
        const std::uint64_t started = app->startMicroseconds;
        // One microsecond off makes the record describe a different process with the same
        // identifier. Both ways of ending must then send nothing and return false.
        if (c.staleStart)
            app->startMicroseconds += 1;
        const bool sent = c.force ? Apps::forceTerminate(*app) : Apps::terminate(*app);
        EXPECT_EQ(sent, c.signalled) << c.name;
        if (c.signalled) {
            // Waiting also reaps the process, which the last check in this branch depends on.
            // QProcess reports an end by signal as CrashExit, for the gentle and the forced way
            // alike.
            ASSERT_TRUE(owned.last().waitForFinished(10000)) << c.name;
            EXPECT_EQ(owned.last().exitStatus(), QProcess::CrashExit) << c.name;
            // Ended and reaped: the old identity reaches nothing any more.
            EXPECT_FALSE(Apps::terminate(*app)) << c.name;
        } else {
            // The unchanged start time shows that the original process is still there, not a new
            // one with its number.
            EXPECT_EQ(ResourceReader::identity(std::int32_t(pid)), started) << c.name;
        }
    }
}
