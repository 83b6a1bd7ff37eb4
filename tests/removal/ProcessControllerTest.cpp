#include "core/AppInfo.h"
#include "core/CleanupCandidate.h"
#include "platform/FileNames.h"
#include "platform/PropertyList.h"
#include "platform/RunningApplications.h"
#include "removal/LaunchAgentController.h"
#include "removal/ProcessController.h"
#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sorvane;
using sorvane::test::IsolatedTest;

namespace {

// A fixture application whose executable is a copy of a real program, started
// by the test itself; killed when the test ends.
class FixtureApp {
public:
    // Order matters here: the folders come first, then a closed and so flushed plist, then the
    // executable, and the start last, so that the bundle is complete on disk when the process
    // appears. Making either "Contents/MacOS" or "Contents/Helpers" also makes "Contents", where
    // the plist goes. No step reports failure, so a test has to check running() or waitForLine()
    // before relying on the process.
    FixtureApp(const QString& bundle, const QString& identifier, const QString& program, const QStringList& arguments,
               const QString& executableFolder = QStringLiteral("Contents/MacOS"))
        : m_bundle(bundle)
    {
        QDir().mkpath(bundle + "/" + executableFolder);
        QFile plist(bundle + "/Contents/Info.plist");
        plist.open(QIODevice::WriteOnly);
        plist.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                    "<key>CFBundleIdentifier</key><string>" + identifier.toUtf8() + "</string>"
                    "<key>CFBundleName</key><string>Fixture</string></dict></plist>\n");
        plist.close();
        // The copy keeps the program's own name, so "/bin/sleep" becomes "Contents/MacOS/sleep" in
        // the bundle. Running the copy, not the original, puts the process's executable path
        // inside the bundle.
        const QString executable = bundle + "/" + executableFolder + "/" + QFileInfo(program).fileName();
        QFile::copy(program, executable);
        QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_process.setProgram(executable);
        m_process.setArguments(arguments);
        m_process.start();
        m_process.waitForStarted();
    }
    // Uses kill and not terminate, because the script that ignores the terminate request would
    // outlive it. Waiting afterwards collects the child before its QProcess goes away.
    ~FixtureApp()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // QProcess learns of an exit only while it handles events or waits, so the stored state alone
    // can be stale in a test without an event loop. The wait of zero milliseconds picks up an exit
    // that has already happened. The state is tested first because waitForFinished also returns
    // false for a process known to have finished.
    bool running() { return m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(0); }
    // Gives false after ten seconds, and also when QProcess has already noticed the exit, so call
    // it once for an expected end and not after running() has returned false.
    bool waitForExit() { return m_process.waitForFinished(10000); }
    // Waits until the program has written a line (a script's sign that its set-up ran).
    bool waitForLine() { return m_process.canReadLine() || (m_process.waitForReadyRead(10000) && m_process.canReadLine()); }
    // Without an argument the identifier stays empty, so a match found through this value comes
    // from the location alone.
    AppInfo info(const QString& identifier = {}) const
    {
        AppInfo a;
        a.id = a.path = m_bundle;
        a.bundleIdentifier = identifier;
        return a;
    }
    const QString& bundle() const { return m_bundle; }

private:
    QString m_bundle;
    QProcess m_process;
};

// A fresh identifier for each fixture keeps processes of other tests running at the same time from
// matching by identifier.
QString uniqueIdentifier() { return "test.sorvane." + QUuid::createUuid().toString(QUuid::WithoutBraces); }

// sh ignoring the terminate request and waiting on its standard input; it says
// "ready" once the trap is set, so no request can arrive before it.
const QStringList ignoresTerminate = {"-c", "trap '' TERM; echo ready; read line"};

} // namespace

using ProcessControllerTest = IsolatedTest;

TEST_F(ProcessControllerTest, RunningTestMatchesByLocationIdentifierOrAnyProcessInsideTheBundle)
{
    const QString apps = env().systemRoot() + "/Applications";
    const QString id = uniqueIdentifier();
    FixtureApp app(apps + "/Sleeper.app", id, "/bin/sleep", {"600"});
    ASSERT_TRUE(app.running());

    // No identifier is given here, so the bundle's path has to be enough.
    EXPECT_TRUE(ProcessController::isAppRunning(app.info()));
    // Nothing runs from Copy.app: with the shared identifier it still counts as running, and with
    // a new one it does not, which shows that the identifier alone made the match.
    AppInfo copyElsewhere;
    copyElsewhere.path = apps + "/Copy.app";
    copyElsewhere.bundleIdentifier = id;
    EXPECT_TRUE(ProcessController::isAppRunning(copyElsewhere));
    copyElsewhere.bundleIdentifier = uniqueIdentifier();
    EXPECT_FALSE(ProcessController::isAppRunning(copyElsewhere));

    // A background tool outside Contents/MacOS is no registered application.
    FixtureApp tool(apps + "/Tooled.app", uniqueIdentifier(), "/bin/sleep", {"600"}, "Contents/Helpers");
    EXPECT_TRUE(ProcessController::isAppRunning(tool.info()));
    // Force is allowed here, so the tool's survival shows that even a forced quit leaves such
    // processes alone.
    ProcessController::quitApp(tool.info(), true);
    EXPECT_TRUE(tool.running()) << "processes the snapshot alone finds are never asked to quit";
}

TEST_F(ProcessControllerTest, QuitSendsTheNormalRequestAndReturnsWhenTheAppIsGone)
{
    FixtureApp app(env().systemRoot() + "/Applications/Quits.app", uniqueIdentifier(), "/bin/sleep", {"600"});
    ASSERT_TRUE(ProcessController::isAppRunning(app.info()));
    ProcessController::quitApp(app.info(), false);
    // Also reaps the child, so that the check below does not meet an ended process still waiting
    // for its parent.
    EXPECT_TRUE(app.waitForExit());
    EXPECT_FALSE(ProcessController::isAppRunning(app.info()));
    // Nothing running: returns at once.
    ProcessController::quitApp(app.info(), false);
}

TEST_F(ProcessControllerTest, AnAppThatIgnoresTheRequestIsForcedOnlyWhenAllowed)
{
    // The two rounds use separate bundles, Stubborn0.app and Stubborn1.app, and the first round's
    // process is killed by its fixture before the second starts.
    for (bool allowForce : {false, true}) {
        SCOPED_TRACE(allowForce);
        FixtureApp app(env().systemRoot() + "/Applications/Stubborn" + QString::number(allowForce) + ".app",
                       uniqueIdentifier(), "/bin/sh", ignoresTerminate);
        // Until the line arrives the trap may not be set, and a terminate request would then end
        // the shell and make the refusal below fail.
        ASSERT_TRUE(app.waitForLine());
        ASSERT_TRUE(sorvane::test::waitUntil([&] { return ProcessController::isAppRunning(app.info()); }));
        if (allowForce) {
            ProcessController::quitApp(app.info(), true);
            EXPECT_TRUE(app.waitForExit());
        } else {
            // The exception alone is not enough: the process must also have survived, since force
            // was not allowed.
            EXPECT_THROW(ProcessController::quitApp(app.info(), false), ProcessController::ProcessError);
            EXPECT_TRUE(app.running());
        }
    }
}

TEST_F(ProcessControllerTest, CancellationEndsTheWaitWithoutForcing)
{
    FixtureApp app(env().systemRoot() + "/Applications/Cancelled.app", uniqueIdentifier(), "/bin/sh", ignoresTerminate);
    ASSERT_TRUE(app.waitForLine());
    ASSERT_TRUE(sorvane::test::waitUntil([&] { return ProcessController::isAppRunning(app.info()); }));
    // The stop is requested before the call, so the token is already set when quitApp begins.
    // Force is allowed on purpose: the process still running afterwards shows that cancellation
    // takes precedence over forcing.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(ProcessController::quitApp(app.info(), true, stop.get_token()), CancellationError);
    EXPECT_TRUE(app.running());
}

namespace {

// A bundle at a path of any bytes, which Qt's file classes cannot name: made,
// started and ended through the bytes. Its executable is a copy of sleep.
class ByteNamedApp {
public:
    // The steps are chained, so the first failure skips the rest and leaves m_ready false; start()
    // then returns false without spawning anything.
    ByteNamedApp(const QByteArray& bundle, const QByteArray& identifier) : m_bundle(bundle)
    {
        m_ready = platform::FileNames::makePath(platform::FileNames::decode(bundle + "/Contents/MacOS"), 0755)
            && write(bundle + "/Contents/Info.plist",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                     "<key>CFBundleIdentifier</key><string>" + identifier + "</string>"
                     "<key>CFBundleName</key><string>" + identifier + "</string></dict></plist>\n", 0644)
            && copySleep();
    }
    ~ByteNamedApp()
    {
        // The guard matters because kill with a process id of 0 would signal the test's own
        // process group. It also skips a child that waitForExit has already reaped, whose id may
        // belong to another process by then.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            reap();
        }
    }
    bool start()
    {
        const QByteArray executable = m_bundle + "/Contents/MacOS/Kiln";
        // The first entry is the process's own name and "600" is sleep's argument in seconds. The
        // casts are needed only because posix_spawn takes non-const pointers.
        char* const argv[] = {const_cast<char*>("Kiln"), const_cast<char*>("600"), nullptr};
        if (!m_ready || ::posix_spawn(&m_pid, executable.constData(), nullptr, nullptr, argv, environ) != 0)
            return false;
        // Running its executable once /proc says so.
        const QByteArray link = "/proc/" + QByteArray::number(m_pid) + "/exe";
        // readlink writes no terminating zero, so the target is built from the returned length.
        // Comparing raw bytes keeps a byte such as E9 intact, where a round trip through plain
        // UTF-8 would lose it.
        return test::waitUntil([&] {
            char target[4096];
            const ssize_t n = ::readlink(link.constData(), target, sizeof target);
            return n > 0 && QByteArray(target, n) == executable;
        });
    }
    // Alive: not ended, and not reaped by this test.
    bool running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }
    // Reaps the child and only then sets m_pid to 0, so the destructor has nothing left to signal;
    // after a timeout m_pid stays and the destructor kills the child. A call after running() has
    // returned false cannot succeed, because that call has already collected the child and waitpid
    // no longer knows it.
    bool waitForExit()
    {
        return test::waitUntil([&] { return ::waitpid(m_pid, nullptr, WNOHANG) == m_pid; }) && (m_pid = 0, true);
    }
    // The path goes through the same decode that made the bundle, so that encoding it again gives
    // the original bytes.
    AppInfo info(const QByteArray& identifier) const
    {
        AppInfo a;
        a.id = a.path = platform::FileNames::decode(m_bundle);
        a.bundleIdentifier = QString::fromUtf8(identifier);
        return a;
    }

private:
    static bool write(const QByteArray& path, const QByteArray& bytes, mode_t mode)
    {
        // The mode counts only when the file is created, and the umask applies to it.
        // Close-on-exec keeps the descriptor out of children started meanwhile; one holding the
        // new executable open for writing would make its exec fail with "text file busy".
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        // A short write counts as failure, so a truncated plist or executable is never taken as
        // ready.
        const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
        if (fd >= 0)
            ::close(fd);
        return ok;
    }
    // QFile can read the source, whose name is plain ASCII; the destination may hold any bytes and
    // so goes through write(). Mode 0755 makes the copy executable.
    bool copySleep()
    {
        QFile program(QStringLiteral("/bin/sleep"));
        return program.open(QIODevice::ReadOnly) && write(m_bundle + "/Contents/MacOS/Kiln", program.readAll(), 0755);
    }
    // Blocks until the child has ended, so it must follow a kill. A signal may interrupt the wait,
    // which is then repeated; any other error ends the loop.
    void reap()
    {
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = 0;
    }

    QByteArray m_bundle;
    // Zero means there is no child to signal or wait for.
    pid_t m_pid = 0;
    bool m_ready = false;
};

} // namespace

// A folder name that is not UTF-8 beside the one its bytes read as through
// U+FFFD: each bundle's running state is its own, and quitting one never
// reaches the other's process.
TEST_F(ProcessControllerTest, ABundleNamedInBytesIsNeverTakenForTheOneItsNameReadsAs)
{
    const QByteArray apps = platform::FileNames::encode(env().systemRoot()) + "/Applications";
    // E9 is "é" in Latin-1 but is not valid UTF-8 before a full stop. A lossy decode replaces it
    // with U+FFFD, whose UTF-8 bytes are EF BF BD, which is exactly the second bundle's real name.
    // Code that passed paths through such a decode would take one bundle for the other.
    ByteNamedApp latin(apps + "/Caf\xE9.app", "test.sorvane.latin");
    ByteNamedApp replaced(apps + "/Caf\xEF\xBF\xBD.app", "test.sorvane.replaced");
    const AppInfo latinInfo = latin.info("test.sorvane.latin");
    const AppInfo replacedInfo = replaced.info("test.sorvane.replaced");
    // Everything below depends on this: if decode gave both names the same path, the two bundles
    // could not be told apart.
    ASSERT_FALSE(latinInfo.path == replacedInfo.path);
    ASSERT_TRUE(latin.start());
    using ProcessController::RunningState;
    // A concurrent test's process stuck in exec may leave a state unknown
    // (never "not running"), and a quit refused for it.
    const auto quit = [](const AppInfo& app, bool force) {
        try {
            ProcessController::quitApp(app, force);
        } catch (const ProcessController::ProcessError& error) {
            // Only the unreadable case is tolerated; any other ProcessError fails here, and other
            // exceptions leave the lambda and fail the test.
            EXPECT_EQ(error.errorCase(), ProcessController::ProcessError::Case::unreadable);
        }
    };

    EXPECT_EQ(ProcessController::runningState(latinInfo), RunningState::running);
    // Compares with "not equal to running" because an unknown state is acceptable here.
    EXPECT_NE(ProcessController::runningState(replacedInfo), RunningState::running);
    // Without this flag the loop would also pass on a list that lacks the started process.
    bool listed = false;
    for (const auto& app : platform::RunningApplications::list()) {
        if (app.bundlePath == latinInfo.path) {
            listed = true;
            EXPECT_EQ(app.bundleIdentifier, latinInfo.bundleIdentifier) << "named by its own bundle";
            // Encoding the listed path must give back the very bytes used on disk, E9 included.
            EXPECT_EQ(platform::FileNames::encode(app.executablePath), apps + "/Caf\xE9.app/Contents/MacOS/Kiln");
        }
        EXPECT_FALSE(app.bundlePath == replacedInfo.path) << "a process given to the bundle that never ran";
    }
    EXPECT_TRUE(listed);
    // The replaced bundle has not been started, so a signal sent by this forced quit could only
    // reach a wrong process.
    quit(replacedInfo, true);
    EXPECT_TRUE(latin.running()) << "quitting the other bundle signalled this one";

    // Both running: quitting one ends that one alone.
    ASSERT_TRUE(replaced.start());
    EXPECT_EQ(ProcessController::runningState(replacedInfo), RunningState::running);
    quit(latinInfo, false);
    // Reaps the ended child, so the state read below is not that of a process still waiting to be
    // collected.
    EXPECT_TRUE(latin.waitForExit());
    EXPECT_TRUE(replaced.running());
    EXPECT_NE(ProcessController::runningState(latinInfo), RunningState::running);
    EXPECT_EQ(ProcessController::runningState(replacedInfo), RunningState::running);
}

// Works on hand-made entries, without processes. The third argument decides whether an executable
// inside the bundle is enough for a match; bundle path and identifier are compared either way.
TEST_F(ProcessControllerTest, MatchingRules)
{
    platform::RunningApplications::RunningApplication entry;
    entry.bundlePath = "/Applications/Other.app";
    entry.bundleIdentifier = "com.other";
    entry.executablePath = "/Applications/Foo.app/Contents/MacOS/foo";
    AppInfo foo;
    foo.path = "/Applications/Foo.app";
    foo.bundleIdentifier = "com.foo";
    // Bundle path and identifier both differ, so only the executable's place under Foo.app can
    // match: true when it is allowed to count, false when it is not.
    EXPECT_TRUE(ProcessController::detail::matches(entry, foo, true));
    EXPECT_FALSE(ProcessController::detail::matches(entry, foo, false));
    // "/Applications/Foo.app.old" begins with "/Applications/Foo.app", so a bare prefix test would
    // match; the next character is "." and not "/".
    entry.executablePath = "/Applications/Foo.app.old/Contents/MacOS/foo";
    EXPECT_FALSE(ProcessController::detail::matches(entry, foo, true)) << "the bundle path must be followed by /";
    // The "./" step must not hide that both paths name the same bundle.
    entry.bundlePath = "/Applications/./Foo.app";
    EXPECT_TRUE(ProcessController::detail::matches(entry, foo, false));
    entry.bundlePath = "/Applications/Other.app";
    entry.bundleIdentifier = "com.foo";
    EXPECT_TRUE(ProcessController::detail::matches(entry, foo, false));
    // Two missing identifiers are equal as strings, yet must not match, or every application
    // without one would seem to be the same.
    foo.bundleIdentifier.clear();
    entry.bundleIdentifier.clear();
    EXPECT_FALSE(ProcessController::detail::matches(entry, foo, false));
    EXPECT_EQ(ProcessController::ProcessError::stillRunning().description(), "The app is still running after a normal quit request.");
}

TEST_F(ProcessControllerTest, BootoutStopsAndDisablesTheUserUnitOfTheLabelAndNeverHangs)
{
    const QString record = env().tempDir() + "/arguments";
    // printf repeats its format for each argument, giving one argument per line, and ">>" gathers
    // successive calls in one file. A stop followed by a disable therefore leaves eight lines, and
    // the record has to be removed before the next check.
    const QString recorder = env().writeFile(env().tempDir() + "/recorder", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record.toUtf8() + "'\n");
    const QString refusing = env().writeFile(env().tempDir() + "/refusing", "#!/bin/sh\necho complaint >&2\nexit 5\n");
    // exec turns the shell itself into sleep, so ending the started process leaves no separate
    // sleep behind.
    const QString hanging = env().writeFile(env().tempDir() + "/hanging", "#!/bin/sh\nexec sleep 600\n");
    for (const QString& script : {recorder, refusing, hanging})
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto recorded = [&] {
        QFile file(record);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const QString agents = env().makeDir("home/Library/LaunchAgents");
    // An invalid QVariant, which is what {} gives, leaves the Label key out of the plist
    // altogether.
    const auto agentNamed = [&](const QString& fileName, const QVariant& label) {
        CleanupCandidate agent;
        agent.kind = CleanupCandidate::Kind::launchAgent;
        agent.path = agents + "/" + fileName;
        QVariantMap definition {{"Program", "/bin/true"}};
        if (label.isValid())
            definition.insert("Label", label);
        EXPECT_TRUE(platform::PropertyList::writeFile(agent.path, definition, platform::PropertyList::Format::Xml));
        return agent;
    };
    using Outcome = LaunchAgentController::BootoutOutcome;
    LaunchAgentController::detail::ScopedSettings settings({recorder, 10000});

    // A unit of the label in either user unit folder is stopped, then disabled.
    const CleanupCandidate loaded = agentNamed("com.x.agent.plist", "com.x.sync");
    // The plist is named com.x.agent but labelled com.x.sync, and the unit carries the label, so
    // the arguments expected below show that the label wins over the file name.
    env().writeFile(env().configHome() + "/systemd/user/com.x.sync.service", "[Service]\nExecStart=/bin/true\n");
    EXPECT_EQ(LaunchAgentController::bootout(loaded), Outcome::unloaded);
    EXPECT_EQ(recorded(), "--user\nstop\n--\ncom.x.sync.service\n--user\ndisable\n--\ncom.x.sync.service\n");
    QFile::remove(record);
    // Without a label the name comes from the file: "org.y.helper.plist" leads to
    // "org.y.helper.service". This unit lies in the data folder, the first one in the
    // configuration folder.
    const CleanupCandidate unlabelled = agentNamed("org.y.helper.plist", {});
    env().writeFile(env().dataHome() + "/systemd/user/org.y.helper.service", "[Service]\n");
    EXPECT_EQ(LaunchAgentController::bootout(unlabelled), Outcome::unloaded);
    EXPECT_TRUE(recorded().contains("org.y.helper.service"));
    QFile::remove(record);

    // Nothing is started without a unit, for a label no unit can carry, or for
    // any other kind.
    CleanupCandidate helper = loaded;
    // Only the kind differs from the agent that was unloaded above, and its unit still exists, so
    // the kind alone must stop the work.
    helper.kind = CleanupCandidate::Kind::privilegedHelper;
    const struct {
        const char* what;
        CleanupCandidate item;
        Outcome expected;
    } quiet[] = {
        {"no unit", agentNamed("com.none.plist", "com.none"), Outcome::notLoaded},
        {"label with a path", agentNamed("a.plist", "../../com.x.sync"), Outcome::notLoaded},
        {"label with a space", agentNamed("b.plist", "com.x sync"), Outcome::notLoaded},
        {"label like an option", agentNamed("c.plist", "--now"), Outcome::notLoaded},
        {"another kind", helper, Outcome::notALaunchAgent},
    };
    for (const auto& c : quiet) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LaunchAgentController::bootout(c.item), c.expected);
        // The recorder creates the file on any call, so its absence shows that no program was
        // started.
        EXPECT_FALSE(QFile::exists(record));
    }

    // Failures are outcomes, within the bound. Where no user service manager
    // runs, nothing of it can be left running; only the unit file can stay enabled.
    {
        // This script refuses every command. With no manager socket the unit cannot be running, so
        // only "left enabled" remains; once a file exists at the socket's path, the same refusal
        // becomes a plain failure.
        LaunchAgentController::detail::ScopedSettings refused({refusing, 10000});
        EXPECT_EQ(LaunchAgentController::bootout(loaded), Outcome::leftEnabled);
        const QString socket = env().writeFile(env().runtimeDir() + "/systemd/private", {});
        EXPECT_EQ(LaunchAgentController::bootout(loaded), Outcome::failed);
        QFile::remove(socket);
    }
    {
        // The script would sleep for 600 seconds, so the call can return promptly only by giving
        // up at its limit of 200.
        LaunchAgentController::detail::ScopedSettings stalled({hanging, 200});
        EXPECT_EQ(LaunchAgentController::bootout(loaded), Outcome::failed);
    }
    {
        LaunchAgentController::detail::ScopedSettings missing({env().tempDir() + "/missing-program", 200});
        EXPECT_EQ(LaunchAgentController::bootout(loaded), Outcome::failed);
    }
    EXPECT_EQ(LaunchAgentController::detail::Settings{}.program, "/usr/bin/systemctl");
}

namespace {

// A failed stop or disable is checked against what the service manager says
// is left: only a unit really left running or enabled is a failure.
TEST_F(ProcessControllerTest, BootoutReportsWhatIsReallyLeftRunningOrEnabled)
{
    using Outcome = LaunchAgentController::BootoutOutcome;
    const QString units = env().configHome() + "/systemd/user";
    // The scripts treat this file as the enabled state: is-enabled answers by whether it exists,
    // and the offline disable removes it.
    const QString link = units + "/default.target.wants/com.x.sync.service";
    CleanupCandidate agent;
    agent.kind = CleanupCandidate::Kind::launchAgent;
    agent.path = env().makeDir("home/Library/LaunchAgents") + "/com.x.sync.plist";
    ASSERT_TRUE(platform::PropertyList::writeFile(agent.path, QVariantMap {{"Label", "com.x.sync"}, {"Program", "/bin/true"}},
                                                  platform::PropertyList::Format::Xml));
    env().writeFile(units + "/com.x.sync.service", "[Service]\nExecStart=/bin/true\n[Install]\nWantedBy=default.target\n");

    // The service manager where no user manager runs: unit files change, units
    // cannot be reached.
    const QByteArray offline = "case \"$2\" in\n"
                               "disable) rm -f '" + link.toUtf8() + "'; exit 0;;\n"
                               "is-enabled) if [ -e '" + link.toUtf8() + "' ]; then echo enabled; exit 0; fi; echo disabled; exit 1;;\n"
                               "*) echo 'Failed to connect to bus: No medium found' >&2; exit 1;;\nesac\n";
    // A stop that failed, then the unit's state as the manager reports it.
    const auto stopFailsThenShows = [](const char* state) {
        // The unit's verb is the second argument, after "--user". Only stop fails here; disable
        // falls through to the final exit 0, so the outcome depends on the state that show prints.
        return QByteArray("case \"$2\" in\nstop) exit 1;;\nshow) echo ") + state + ";;\nesac\nexit 0\n";
    };
    // A disable that failed, then what the manager answers about it.
    const auto disableFailsThenSays = [](const char* answer) {
        // is-enabled exits with 1 whatever it prints, so the cases differ only in the printed
        // answer. The one that writes to standard error alone leaves standard output empty, and no
        // answer has to count as still enabled.
        return QByteArray("case \"$2\" in\ndisable) exit 1;;\nis-enabled) ") + answer + "; exit 1;;\nesac\nexit 0\n";
    };
    struct Case {
        const char* name;
        QByteArray script;
        bool managerRuns;
        Outcome expected;
    };
    // The first two cases run the same script, in which stop fails and disable succeeds; only the
    // socket differs. Without it nothing can be running and the result is unloaded, while with it
    // the unanswered stop means left running. For a failed stop, "inactive" and "failed" count as
    // stopped, but "deactivating" does not yet.
    const Case cases[] = {
        {"no user manager, disabled offline", offline, false, Outcome::unloaded},
        {"user manager runs but does not answer", offline, true, Outcome::leftRunning},
        {"stop failed, unit inactive", stopFailsThenShows("inactive"), true, Outcome::unloaded},
        {"stop failed, unit failed", stopFailsThenShows("failed"), true, Outcome::unloaded},
        {"stop failed, unit active", stopFailsThenShows("active"), true, Outcome::leftRunning},
        {"stop failed, unit still stopping", stopFailsThenShows("deactivating"), true, Outcome::leftRunning},
        {"disable failed, unit disabled", disableFailsThenSays("echo disabled"), true, Outcome::unloaded},
        {"disable failed, unit enabled", disableFailsThenSays("echo enabled"), true, Outcome::leftEnabled},
        {"disable failed, enabled for this boot", disableFailsThenSays("echo enabled-runtime"), true, Outcome::leftEnabled},
        {"disable failed, no answer", disableFailsThenSays("echo 'Failed to get unit file state' >&2"), true,
         Outcome::leftEnabled},
    };
    const QString program = env().tempDir() + "/systemctl";
    const QString socket = env().runtimeDir() + "/systemd/private";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round because the offline script's disable deletes it; the second case
        // would otherwise start out disabled.
        env().writeFile(link, {});
        // Removed first, so that a socket file from an earlier round cannot make a manager seem to
        // run.
        QFile::remove(socket);
        if (c.managerRuns)
            env().writeFile(socket, {});
        QFile::remove(program);
        env().writeFile(program, "#!/bin/sh\n" + c.script);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        LaunchAgentController::detail::ScopedSettings settings({program, 10000});
        EXPECT_EQ(LaunchAgentController::bootout(agent), c.expected);
    }
    QFile::remove(socket);
}

} // namespace
