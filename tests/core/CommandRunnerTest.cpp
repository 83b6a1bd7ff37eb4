/*
 * Runs real child processes through `CommandRunner` and checks what comes back and what stays
 * behind. A run ends in one of four ways: an output with status and streams, a launch error, a
 * time-out or a cancellation, and the tests look for leftover log files, children or
 * active-process entries afterwards. Tests that interfere with a running child start it on a
 * second thread and wait for a sign that it is ready, such as a pid file, before they act. The
 * last test covers how tools are looked up in the bundle and the system.
 */
#include "core/CommandRunner.h"
#include "platform/Locations.h"
#include "platform/ProcessTable.h"
#include "support/IsolatedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <future>
#include <unistd.h>

using namespace sorvane;
using sorvane::test::IsolatedTest;
using sorvane::test::waitUntil;

namespace {

// Gives each test an isolated environment plus helpers that read `/proc` to tell whether a process
// still exists.
class CommandRunnerTest : public IsolatedTest {
protected:
    void TearDown() override
    {
        // The bundle path is set through a static function and would otherwise carry over into the
        // next test. The base class comes last, so the count below is still checked inside the
        // isolated environment.
        platform::Locations::setMainBundlePathForTesting(QString());
        EXPECT_EQ(CommandRunner::detail::activeProcessCount(), 0);
        IsolatedTest::TearDown();
    }

    // Log files of runs still lying in the private temporary folder.
    QStringList leftoverLogs()
    {
        return QDir(platform::Locations::privateTemporaryDirectory()).entryList({"SorvaneCommand-*"}, QDir::Files);
    }

    // The pid a shell child wrote before it turned into the long-running program.
    static std::optional<pid_t> readPid(const QString& file)
    {
        // No value means "not ready yet" to the callers that poll. The shell creates the file
        // before `echo` fills it, so an existing but empty file is a normal state: `toInt` then
        // reports failure and the caller tries again.
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        bool ok = false;
        const int pid = f.readAll().trimmed().toInt(&ok);
        return ok ? std::optional<pid_t>(pid) : std::nullopt;
    }

    // True when the process of that pid is gone (reaped), or a different one now.
    static bool ended(pid_t pid, const QByteArray& startStat)
    {
        // The pid alone is not enough, since the system can reuse it. Field 22 of the stat line,
        // index 21 here, is the start time and tells two processes with the same pid apart. A
        // zombie still has its stat file and start time, so it does not count as ended. The plain
        // split needs a process name without spaces, as `sh` and `sleep` have.
        QFile f("/proc/" + QString::number(pid) + "/stat");
        return !f.open(QIODevice::ReadOnly) || f.readAll() .split(' ').value(21) != startStat;
    }

    // Children of this test process, running or waiting to be reaped.
    static QList<pid_t> ownChildren()
    {
        // Looks at the whole process table and keeps entries whose parent is this process.
        // Children started by another thread count too, so an empty list is expected only once the
        // runs are over.
        QList<pid_t> children;
        for (const pid_t pid : platform::ProcessTable::allProcessIdentifiers()) {
            const auto info = platform::ProcessTable::info(pid);
            if (info && info->parent == ::getpid())
                children.append(pid);
        }
        return children;
    }

    // Read this before ending the process, because the value is what `ended` compares with later.
    // It is empty if the process is already gone.
    static QByteArray startField(pid_t pid)
    {
        QFile f("/proc/" + QString::number(pid) + "/stat");
        return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').value(21) : QByteArray();
    }
};

const QString sh = QStringLiteral("/bin/sh");

// Reads the nice value, field 19 of the stat line. The name in parentheses may hold spaces or
// brackets, so counting starts after the last ")". Skipping two characters leads to field 3, which
// puts field 19 at index 19 - 3 = 16.
int ownNice()
{
    QFile f("/proc/self/stat");
    f.open(QIODevice::ReadOnly);
    const QByteArray stat = f.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(19 - 3).toInt();
}

} // namespace

// Each stream is trimmed at its ends, and the newline between them appears only if both still have
// text. Line breaks inside a stream stay, as in "two\nlines".
TEST(CommandOutputTest, CombinedTrimsAndJoinsNonEmptyStreams)
{
    const struct {
        const char* out;
        const char* err;
        const char* combined;
    } cases[] = {
        {"  \n done \t\n", "", "done"},
        {"a", "b", "a\nb"},
        {"", "", ""},
        {"\n\n", " only error \n", "only error"},
        {" two\nlines ", "  ", "two\nlines"},
    };
    for (const auto& c : cases)
        EXPECT_EQ((CommandOutput{0, c.out, c.err}.combined()), QString(c.combined)) << c.out << "|" << c.err;
}

// A second `cancel()` must be harmless, and the token offers these tests no way back, so a new run
// needs a new token.
TEST(RepairCancellationTokenTest, OnlyEverGoesFromNotCancelledToCancelled)
{
    RepairCancellationToken token;
    EXPECT_FALSE(token.isCancelled());
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
}

// Minutes are cut off, not rounded: 119.9 seconds give 1 and 59.999 give 0.
TEST(CommandRunnerMessageTest, TimeoutMessageNamesWholeMinutes)
{
    const struct {
        double seconds;
        const char* minutes;
    } cases[] = {{900, "15"}, {20, "0"}, {119.9, "1"}, {3600, "60"}, {59.999, "0"}};
    for (const auto& c : cases) {
        EXPECT_EQ(CommandRunner::detail::timeoutMessage(c.seconds),
                  QString("The repair tool timed out after %1 minutes. No original file was changed.").arg(c.minutes))
            << c.seconds;
    }
}

TEST_F(CommandRunnerTest, ReturnsStatusAndBothStreams)
{
    // One mebibyte, well above the 65,536 bytes a Linux pipe holds by default. A runner that wrote
    // the whole input before reading or waiting could get stuck on it.
    const QByteArray big(1 << 20, 'x');
    // `/bin/pwd` prints the path with links resolved, so the expected text has to be resolved as
    // well.
    const QString tempDir = QFileInfo(env().tempDir()).canonicalFilePath();
    // Some expectations are easy to miss. Output that is not valid UTF-8 gives an empty string for
    // that stream and leaves the other untouched. A child ended by a signal reports the signal
    // number itself, 9 and not 137. The priority row adds 10 to this process's nice value and
    // stops at 19, so 0 gives 10 and 15 gives 19.
    const struct {
        const char* name;
        QString program;
        QStringList arguments;
        std::optional<QString> input;
        std::optional<QString> folder;
        int status;
        QString out;
        QString err;
    } cases[] = {
        {"non-zero exit with standard error", sh, {"-c", "echo oops >&2; exit 3"}, {}, {}, 3, "", "oops\n"},
        {"invalid UTF-8 on standard output", sh, {"-c", "printf 'ok\\377'; echo fine >&2"}, {}, {}, 0, "", "fine\n"},
        {"UTF-8 text", sh, {"-c", "printf 'gr\\303\\274n'"}, {}, {}, 0, QString::fromUtf8("grün"), ""},
        {"standard input read to its end", "/bin/cat", {}, QString("hello\nworld"), {}, 0, "hello\nworld", ""},
        {"large standard input", "/bin/cat", {}, QString::fromLatin1(big), {}, 0, QString::fromLatin1(big), ""},
        {"input the child never reads", "/bin/true", {}, QString::fromLatin1(big), {}, 0, "", ""},
        {"no input is an empty input", "/bin/cat", {}, {}, {}, 0, "", ""},
        {"ended by a signal", sh, {"-c", "kill -9 $$"}, {}, {}, 9, "", ""},
        {"arguments are not parsed by a shell", "/usr/bin/printf", {"%s|", "a b", "$HOME", ";", "*"}, {}, {}, 0,
         "a b|$HOME|;|*|", ""},
        {"working folder", "/bin/pwd", {}, {}, env().tempDir(), 0, tempDir + "\n", ""},
        {"runs at utility priority", sh, {"-c", "cut -d' ' -f19 /proc/$$/stat"}, {}, {}, 0,
         QString::number(std::min(19, ownNice() + 10)) + "\n", ""},
        // No controlling terminal to prompt on: the child leads a session of its own.
        {"runs in a session of its own", sh, {"-c", "test \"$(cut -d' ' -f6 /proc/$$/stat)\" = $$ && echo leader"}, {}, {},
         0, "leader\n", ""},
    };
    for (const auto& c : cases) {
        const CommandOutput output = CommandRunner::run(c.program, c.arguments, c.folder, c.input);
        EXPECT_EQ(output.status, c.status) << c.name;
        EXPECT_EQ(output.stdout, c.out) << c.name;
        EXPECT_EQ(output.stderr, c.err) << c.name;
        // The logs must be gone by the time `run` returns, also after a non-zero exit or a signal.
        EXPECT_EQ(leftoverLogs(), QStringList()) << c.name;
    }
}

TEST_F(CommandRunnerTest, LogsArePrivateFilesInThePrivateTemporaryFolder)
{
    // The child inspects its own descriptors, because the log files no longer exist once the run
    // is over. `stat -L` follows the descriptor link to the file behind it.
    const CommandOutput output = CommandRunner::run(
        sh, {"-c", "readlink /proc/self/fd/1; readlink /proc/self/fd/2; stat -L -c '%a %u' /proc/self/fd/1"});
    const QStringList lines = output.stdout.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << output.stdout.toStdString();
    const QString folder = platform::Locations::privateTemporaryDirectory();
    // The folder is escaped because a path may hold characters with a meaning in a regular
    // expression. The anchors make sure the file lies directly in that folder.
    const QRegularExpression name("^" + QRegularExpression::escape(folder)
                                  + "/SorvaneCommand-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}-std(out|err)\\.log$");
    EXPECT_TRUE(name.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("-stdout.log"));
    EXPECT_TRUE(lines[1].endsWith("-stderr.log"));
    // Cutting off "stdout.log" and "stderr.log" must leave the same text, which shows that the two
    // logs of a run share one identifier.
    EXPECT_EQ(lines[0].chopped(QString("stdout.log").size()), lines[1].chopped(QString("stderr.log").size()));
    // Mode 600 and this user's id: nobody but the owner may read or write the log.
    EXPECT_EQ(lines[2], "600 " + QString::number(::getuid()));
    EXPECT_EQ(leftoverLogs(), QStringList());
}

// A failed launch has to surface as an exception with the system's error code, not as an exit
// status. In the working folder case the program itself exists, so `ENOENT` can come from the
// folder alone.
TEST_F(CommandRunnerTest, LaunchFailuresThrowAndLeaveNothingBehind)
{
    const QString notExecutable = env().writeFile(env().root() + "/plain.txt", "data");
    const QString folder = env().makeDir("folder");
    const struct {
        const char* name;
        QString program;
        std::optional<QString> workingFolder;
        int code;
    } cases[] = {
        {"missing program", env().root() + "/missing", {}, ENOENT},
        {"not executable", notExecutable, {}, EACCES},
        {"a folder", folder, {}, EACCES},
        {"missing working folder", "/bin/true", env().root() + "/nowhere", ENOENT},
        {"empty path", "", {}, ENOENT},
    };
    for (const auto& c : cases) {
        // Written as try and catch because the test needs the error code, which `EXPECT_THROW`
        // does not hand out.
        try {
            CommandRunner::run(c.program, {}, c.workingFolder);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const PlatformError& e) {
            EXPECT_EQ(e.code(), c.code) << c.name;
        }
        EXPECT_EQ(leftoverLogs(), QStringList()) << c.name;
        // The failed child must not stay registered, or later counts in this process would be off
        // by one.
        EXPECT_EQ(CommandRunner::detail::activeProcessCount(), 0) << c.name;
    }
}

TEST_F(CommandRunnerTest, NoPrivateTemporaryFolderIsAnError)
{
    // A foreign link where the private folder belongs: refused, and no child runs.
    const QString expected = env().tempDir() + "/sorvane-" + QString::number(::getuid());
    // Has to be in place before the first run, which would otherwise find the name free. The test
    // stops if the link cannot be made, since the checks below would then prove nothing.
    ASSERT_TRUE(QFile::link(env().makeDir("elsewhere"), expected));
    // `touch` would create this file, so its absence shows that the program did not start. The
    // empty target folder below shows that no log was written through the link.
    const QString marker = env().root() + "/ran";
    EXPECT_THROW(CommandRunner::run("/usr/bin/touch", {marker}), PlatformError);
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_TRUE(QDir(env().root() + "/elsewhere").isEmpty());
}

// `exec` replaces the shell with `sleep`, so the pid stays the same and one process has to end. An
// ignored signal stays ignored across `exec`, which is why the second case yields a `sleep` that
// ignores the terminate request.
TEST_F(CommandRunnerTest, TimeOutEndsTheChildAndNamesTheMinutes)
{
    const struct {
        const char* name;
        QStringList arguments;
        std::optional<QString> input;
    } cases[] = {
        {"while running", {"-c", "exec sleep 60"}, std::nullopt},
        {"while ignoring the terminate request", {"-c", "trap '' TERM; exec sleep 60"}, std::nullopt},
        // The child never reads: writing must not block past the time-out.
        {"while writing its input", {"-c", "exec sleep 60"}, QString(4 << 20, 'y')},
    };
    for (const auto& c : cases) {
        try {
            // Half a second keeps the test short, and 0.5 / 60 cut to whole minutes is the 0 in
            // the expected message.
            CommandRunner::run(sh, c.arguments, {}, c.input, nullptr, 0.5);
            ADD_FAILURE() << c.name << ": no time-out";
        } catch (const CommandRunner::CommandError& e) {
            EXPECT_EQ(e.errorCase(), CommandRunner::CommandError::Case::timedOut);
            EXPECT_EQ(e.description(), "The repair tool timed out after 0 minutes. No original file was changed.");
        }
        // Ended and reaped: nothing of it is left, not even a zombie.
        EXPECT_EQ(ownChildren(), QList<pid_t>()) << c.name;
        EXPECT_EQ(leftoverLogs(), QStringList()) << c.name;
    }
}

// The arguments after the script become `$0` and `$1`, here the pid file and the clean-up marker.
// Each script sets its trap before it writes the pid, so once the pid can be read the reaction to
// the signal is in place.
TEST_F(CommandRunnerTest, CancellationEndsTheChildEvenWhenItIgnoresTheTerminateRequest)
{
    const QString pidFile = env().root() + "/pid";
    const QString cleaned = env().root() + "/cleaned";
    const struct {
        const char* name;
        const char* script;
        bool cleansUp;
    } cases[] = {
        {"obeys the terminate request", "echo $$ > \"$0\"; exec sleep 60", false},
        {"ignores the terminate request", "trap '' TERM; echo $$ > \"$0\"; exec sleep 60", false},
        // Given its moment to end on its own, the child finishes its clean-up.
        {"cleans up on the terminate request",
         "trap 'kill $!; echo done > \"$1\"; exit 0' TERM; echo $$ > \"$0\"; sleep 60 & wait", true},
    };
    for (const auto& c : cases) {
        // A pid left by the previous case would end the wait too early and point at a process that
        // is already gone.
        QFile::remove(pidFile);
        QFile::remove(cleaned);
        RepairCancellationToken token;
        // Runs on another thread because `run` blocks until the child has ended, and this thread
        // has to cancel meanwhile. The token is declared earlier and so outlives the future, whose
        // destructor waits for the run.
        auto run = std::async(std::launch::async, [&] {
            return CommandRunner::run(sh, {"-c", c.script, pidFile, cleaned}, {}, {}, &token);
        });
        ASSERT_TRUE(waitUntil([&] { return readPid(pidFile).has_value(); })) << c.name;
        const pid_t pid = *readPid(pidFile);
        // Taken while the child is known to run, so that `ended` can recognise a reused pid.
        const QByteArray start = startField(pid);
        token.cancel();
        // `get()` rethrows what the run threw. The script that cleans up leaves with status 0, yet
        // the run still counts as cancelled.
        EXPECT_THROW(run.get(), CancellationError) << c.name;
        EXPECT_TRUE(ended(pid, start)) << c.name;
        EXPECT_EQ(ownChildren(), QList<pid_t>()) << c.name;
        // The script waits on a background `sleep`, since a shell runs its trap only after a
        // foreground command has ended. The marker therefore shows that the runner left time for
        // the trap before using force.
        EXPECT_EQ(QFileInfo::exists(cleaned), c.cleansUp) << c.name;
        EXPECT_EQ(leftoverLogs(), QStringList()) << c.name;
    }
}

// A tool's cancel or time-out ends its whole process group: nothing it started
// runs on, whether it obeys the terminate request or not.
TEST_F(CommandRunnerTest, CancelAndTimeOutEndWhatTheChildStarted)
{
    const QString pidFile = env().root() + "/grandchild";
    // Gone: no process of that pid and start, or one that ended and waits to be reaped.
    const auto gone = [](pid_t pid, const QByteArray& start) {
        // Differs from `ended` in accepting a zombie. The grandchild is not a child of this
        // process, so neither the test nor the runner reaps it, and when its entry disappears is
        // up to another process.
        QFile f("/proc/" + QString::number(pid) + "/stat");
        if (!f.open(QIODevice::ReadOnly))
            return true;
        const QByteArray stat = f.readAll();
        // The list starts at field 3, the state, so index 0 is the state and the start time moves
        // from index 21 to 21 - 2 = 19.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return fields.value(21 - 2) != start || fields.value(0) == "Z" || fields.value(0) == "X";
    };
    // `$!` is the pid of the background process, so the file names the grandchild and not the
    // shell. The rows differ in who ignores the terminate request, the grandchild or the shell.
    const struct {
        const char* name;
        const char* script;
        bool cancel;
    } cases[] = {
        {"cancelled", "sleep 300 & echo $! > \"$0\"; wait", true},
        {"timed out", "sleep 300 & echo $! > \"$0\"; wait", false},
        {"cancelled, the grandchild ignoring the terminate request",
         "(trap '' TERM; exec sleep 300) & echo $! > \"$0\"; wait", true},
        {"timed out, the child ignoring the terminate request",
         "trap '' TERM; sleep 300 & echo $! > \"$0\"; wait", false},
    };
    for (const auto& c : cases) {
        QFile::remove(pidFile);
        RepairCancellationToken token;
        auto run = std::async(std::launch::async, [&] {
            // With 600 seconds the cancelled cases cannot run into the time-out by accident. The 2
            // seconds of the others leave the shell time to write the pid before it is ended.
            return CommandRunner::run(sh, {"-c", c.script, pidFile}, {}, {}, &token, c.cancel ? 600 : 2);
        });
        ASSERT_TRUE(waitUntil([&] { return readPid(pidFile).has_value(); })) << c.name;
        const pid_t grandchild = *readPid(pidFile);
        const QByteArray start = startField(grandchild);
        if (c.cancel)
            token.cancel();
        // The kind of exception has to match the way the case was ended, so each handler checks
        // `c.cancel` as well.
        try {
            run.get();
            ADD_FAILURE() << c.name << ": the run was neither cancelled nor timed out";
        } catch (const CancellationError&) {
            EXPECT_TRUE(c.cancel) << c.name;
        } catch (const CommandRunner::CommandError& e) {
            EXPECT_FALSE(c.cancel) << c.name;
            EXPECT_EQ(e.errorCase(), CommandRunner::CommandError::Case::timedOut) << c.name;
        }
        // Polls because the signal and the end of the grandchild are not tied to the moment `run`
        // returns.
        EXPECT_TRUE(waitUntil([&] { return gone(grandchild, start); })) << c.name;
        // Keeps a failed case from leaving a process behind for up to 300 seconds.
        if (!gone(grandchild, start))
            ::kill(grandchild, SIGKILL);
        EXPECT_EQ(ownChildren(), QList<pid_t>()) << c.name;
    }
}

// The token is checked even if it was cancelled before the start, so the run ends early instead of
// waiting the 60 seconds.
TEST_F(CommandRunnerTest, AlreadyCancelledTokenEndsARunningChild)
{
    RepairCancellationToken token;
    token.cancel();
    EXPECT_THROW(CommandRunner::run("/bin/sleep", {"60"}, {}, {}, &token), CancellationError);
    EXPECT_EQ(ownChildren(), QList<pid_t>());
    EXPECT_EQ(leftoverLogs(), QStringList());
}

// Ending the children this way is not a cancellation: the runs return normally, with the signal
// number as their status.
TEST_F(CommandRunnerTest, TerminateAllAsksEveryRunningChildToEnd)
{
    CommandRunner::terminateAll(); // nothing running: nothing happens
    EXPECT_EQ(CommandRunner::detail::activeProcessCount(), 0);

    auto first = std::async(std::launch::async, [] { return CommandRunner::run("/bin/sleep", {"60"}); });
    auto second = std::async(std::launch::async, [] { return CommandRunner::run("/bin/sleep", {"60"}); });
    // A child that is not yet registered would be missed by `terminateAll()`, and its `get()`
    // would then wait the full 60 seconds.
    ASSERT_TRUE(waitUntil([] { return CommandRunner::detail::activeProcessCount() == 2; }));
    CommandRunner::terminateAll();
    EXPECT_EQ(first.get().status, SIGTERM);
    EXPECT_EQ(second.get().status, SIGTERM);
    EXPECT_EQ(CommandRunner::detail::activeProcessCount(), 0);
    EXPECT_EQ(leftoverLogs(), QStringList());
}

// The steps build on each other: files are made executable, locked, replaced or removed, and each
// lookup shows the next choice. Keep the order when adding a case.
TEST_F(CommandRunnerTest, FindsToolsInTheBundleAndZipToolsInTheSystem)
{
    const QString bundle = env().root() + "/Sorvane.app";
    const QString tools = bundle + "/Contents/Resources/Tools";
    // Creates a tool in the bundle with or without the execute permission, since being a file is
    // not enough to be chosen.
    const auto tool = [&](const QString& name, bool executable) {
        const QString path = env().writeFile(tools + "/" + name, "#!/bin/sh\n");
        QFile::setPermissions(path, executable ? QFileDevice::ReadOwner | QFileDevice::ExeOwner : QFileDevice::ReadOwner);
        return path;
    };
    const QString extra = env().writeFile(env().root() + "/extra-tool", "x");
    QFile::setPermissions(extra, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Works out the expected system path on the machine the test runs on, `/usr/bin` before
    // `/bin`. Where the tool is not installed, both sides are empty and the test still holds.
    const auto systemZipTool = [](const QString& name) -> std::optional<QString> {
        for (const QString& folder : {QString("/usr/bin/"), QString("/bin/")}) {
            const QFileInfo info(folder + name);
            if (info.isFile() && info.isExecutable())
                return folder + name;
        }
        return std::nullopt;
    };

    platform::Locations::setMainBundlePathForTesting(bundle);
    QDir().mkpath(tools);
    // qpdf: plain file executable, then only the -macos one, then neither.
    const QString qpdf = tool("qpdf", true);
    const QString qpdfMacos = tool("qpdf-macos", true);
    EXPECT_EQ(CommandRunner::firstExecutable("qpdf"), qpdf);
    // The extra candidates come before the bundle: `qpdf` there is still executable, yet `extra`
    // is returned. The missing first candidate is skipped without an error.
    EXPECT_EQ(CommandRunner::firstExecutable("qpdf", {env().root() + "/missing", extra}), extra);
    // Without the execute permission the plain name is passed over, and the `-macos` variant is
    // next in line.
    QFile::setPermissions(qpdf, QFileDevice::ReadOwner);
    EXPECT_EQ(CommandRunner::firstExecutable("qpdf"), qpdfMacos);
    QFile::remove(qpdf);
    QDir().mkpath(qpdf); // a folder with that name is no tool
    EXPECT_EQ(CommandRunner::firstExecutable("qpdf"), qpdfMacos);
    QFile::remove(qpdfMacos);
    // Never the system's qpdf, even when one is installed.
    EXPECT_EQ(CommandRunner::firstExecutable("qpdf"), std::nullopt);
    EXPECT_EQ(CommandRunner::firstExecutable("ffmpeg"), std::nullopt);

    // unzip: the system folders only after the bundle's tools; names are exact.
    EXPECT_EQ(CommandRunner::firstExecutable("unzip"), systemZipTool("unzip"));
    EXPECT_EQ(CommandRunner::firstExecutable("zip"), systemZipTool("zip"));
    EXPECT_EQ(CommandRunner::firstExecutable("Unzip"), std::nullopt);
    // The same name now exists in the bundle, which must win over an installed system tool.
    const QString bundledUnzip = tool("unzip", true);
    EXPECT_EQ(CommandRunner::firstExecutable("unzip"), bundledUnzip);

    // No bundle: no tools folder to look in.
    platform::Locations::setMainBundlePathForTesting(QString());
    EXPECT_EQ(CommandRunner::firstExecutable("unzip"), systemZipTool("unzip"));
    // Extra candidates do not depend on a bundle being present.
    EXPECT_EQ(CommandRunner::firstExecutable("qpdf", {extra}), extra);
}
