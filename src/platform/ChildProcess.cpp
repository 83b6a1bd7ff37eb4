#include "platform/ChildProcess.h"

#include "platform/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <linux/sched.h>
#include <poll.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef CLOSE_RANGE_UNSHARE
#define CLOSE_RANGE_UNSHARE (1U << 1)
#endif
#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace sorvane::platform {

namespace {

// Only async-signal-safe calls between vfork and exec, touching no memory of the parent.
[[noreturn]] void execChild(const char* path, char* const argv[], const char* cwd, int in, int out, int err,
                            int niceIncrement, int errorPipe, pid_t parent)
{
    // The child dies with the application: a killed Sorvane leaves no tool
    // writing on. The parent may already have gone before the signal was set.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        const int fail = errno;
        while (::write(errorPipe, &fail, sizeof fail) < 0 && errno == EINTR) {
        }
        ::_exit(127);
    }
    if (::getppid() != parent)
        ::_exit(127);
    // A session of its own: no controlling terminal, so a tool that would ask
    // for a password on the terminal (unzip on an encrypted entry) fails at once.
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals survive exec; the child gets the default behaviour back.
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            ::signal(sig, SIG_DFL);
    }
    int fail = 0;
    // Lift the sources above the standard numbers first, so that a source that
    // happens to be 0, 1 or 2 is neither overwritten nor left close-on-exec.
    in = ::fcntl(in, F_DUPFD, 10);
    out = ::fcntl(out, F_DUPFD, 10);
    err = ::fcntl(err, F_DUPFD, 10);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0
        || ::dup2(err, STDERR_FILENO) < 0)
        fail = errno ? errno : EBADF;
    if (!fail && cwd && ::chdir(cwd) != 0)
        fail = errno;
    if (!fail) {
        if (niceIncrement > 0) {
            // Relative to the application's own priority, at most the lowest.
            errno = 0;
            const int current = ::getpriority(PRIO_PROCESS, 0);
            if (errno == 0)
                ::setpriority(PRIO_PROCESS, 0, current + niceIncrement > 19 ? 19 : current + niceIncrement);
        }
        // Descriptors the application opened without close-on-exec stay ours.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execv(path, argv);
        fail = errno;
    }
    while (::write(errorPipe, &fail, sizeof fail) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

int openNullDevice(int flags)
{
    return ::open("/dev/null", flags | O_CLOEXEC);
}

} // namespace

ChildProcess::ChildProcess(pid_t pid, int pidfd)
    : m_pid(pid)
    , m_pidfd(pidfd)
{
}

ChildProcess::~ChildProcess()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_reaped) {
            ::kill(-m_pid, SIGKILL);
            ::kill(m_pid, SIGKILL);
            reapLocked(true);
        }
    }
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

std::shared_ptr<ChildProcess> ChildProcess::start(const Options& options, int* error)
{
    const auto failWith = [&](int code) -> std::shared_ptr<ChildProcess> {
        if (error)
            *error = code;
        return nullptr;
    };
    if (options.executable.isEmpty())
        return failWith(ENOENT);
    // Relative to the application's folder, as a file location would be, even
    // when the child changes to another working folder.
    const QByteArray path = FileNames::encode(QFileInfo(options.executable).absoluteFilePath());
    std::vector<QByteArray> argumentBytes;
    argumentBytes.push_back(FileNames::encode(options.executable));
    // Arguments that are paths keep the bytes of names that are not UTF-8.
    for (const QString& argument : options.arguments)
        argumentBytes.push_back(FileNames::encode(argument));
    std::vector<char*> argv;
    for (QByteArray& bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    const QByteArray cwd = options.workingDirectory ? FileNames::encode(*options.workingDirectory) : QByteArray();

    if (options.tableOfItsOwn)
        return startWithTableOfItsOwn(path, argv, options, error);
    int nullIn = -1;
    int nullOut = -1;
    if (options.standardInput < 0 && (nullIn = openNullDevice(O_RDONLY)) < 0)
        return failWith(errno);
    if ((options.standardOutput < 0 || options.standardError < 0) && (nullOut = openNullDevice(O_WRONLY)) < 0) {
        const int e = errno;
        if (nullIn >= 0)
            ::close(nullIn);
        return failWith(e);
    }
    const int in = options.standardInput >= 0 ? options.standardInput : nullIn;
    const int out = options.standardOutput >= 0 ? options.standardOutput : nullOut;
    const int err = options.standardError >= 0 ? options.standardError : nullOut;
    const auto closeNull = [&] {
        if (nullIn >= 0)
            ::close(nullIn);
        if (nullOut >= 0)
            ::close(nullOut);
    };

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        const int e = errno;
        closeNull();
        return failWith(e);
    }
    const pid_t parent = ::getpid();
    // vfork: the parent's memory is shared until the exec instead of being marked
    // copy-on-write, which otherwise makes every later write of the application's
    // threads (the GUI thread drawing) fault and flush the other processors' TLBs.
    // The child only makes system calls on its own copies (signals, descriptors,
    // working folder, session) and never returns.
    const pid_t pid = ::vfork();
    if (pid == 0) {
        ::close(errorPipe[0]);
        execChild(path.constData(), argv.data(), options.workingDirectory ? cwd.constData() : nullptr, in, out, err,
                  options.niceIncrement, errorPipe[1], parent);
    }
    const int forkError = errno;
    ::close(errorPipe[1]);
    closeNull();
    if (pid < 0) {
        ::close(errorPipe[0]);
        return failWith(forkError);
    }
    // The exec succeeded when the pipe closes without a word from the child.
    int childError = 0;
    ssize_t n;
    do {
        n = ::read(errorPipe[0], &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    ::close(errorPipe[0]);
    if (n == sizeof childError) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return failWith(childError ? childError : ENOEXEC);
    }
    // The child is ours and unreaped, so this identifier cannot have been reused.
    const int pidfd = ::pidfd_open(pid, 0);
    return std::shared_ptr<ChildProcess>(new ChildProcess(pid, pidfd));
}

std::shared_ptr<ChildProcess> ChildProcess::startWithTableOfItsOwn(const QByteArray& path, std::vector<char*>& argv,
                                                                    const Options& options, int* error)
{
    if (options.standardInput >= 0 || options.standardOutput >= 0 || options.standardError >= 0) {
        if (error)
            *error = EINVAL;
        return nullptr;
    }
    const QByteArray cwd = options.workingDirectory ? FileNames::encode(*options.workingDirectory) : QByteArray();
    const pid_t parent = ::getpid();
    // Shares the table until the child replaces it with one holding only the
    // standard numbers, copied from below the range: nothing above them is
    // ever in the child's table, so its exec closes none of them.
    int pidfd = -1;
    clone_args args {};
    args.flags = CLONE_FILES | CLONE_PIDFD;
    args.pidfd = reinterpret_cast<unsigned long long>(&pidfd);
    args.exit_signal = SIGCHLD;
    const pid_t pid = pid_t(::syscall(SYS_clone3, &args, sizeof(args)));
    if (pid == 0) {
        if (::close_range(3, ~0U, CLOSE_RANGE_UNSHARE) != 0)
            ::_exit(127);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null < 0)
            ::_exit(127);
        execChild(path.constData(), argv.data(), options.workingDirectory ? cwd.constData() : nullptr, null, null, null,
                  options.niceIncrement, -1, parent);
    }
    if (pid < 0) {
        if (error)
            *error = errno;
        return nullptr;
    }
    return std::shared_ptr<ChildProcess>(new ChildProcess(pid, pidfd));
}

bool ChildProcess::reapLocked(bool block)
{
    if (m_reaped)
        return true;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == m_pid) {
        m_reaped = true;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : status;
    } else if (r < 0 && errno == ECHILD) {
        // Someone else reaped it (a SIGCHLD handler set to ignore); nothing to wait for.
        m_reaped = true;
        m_status = 0;
    }
    return m_reaped;
}

bool ChildProcess::isRunning()
{
    std::lock_guard lock(m_mutex);
    return !reapLocked(false);
}

bool ChildProcess::waitForExit(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (!isRunning())
            return true;
        int waitMs = 20;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            waitMs = int(std::min<long long>(left, 20));
        }
        if (m_pidfd >= 0) {
            pollfd p{m_pidfd, POLLIN, 0};
            ::poll(&p, 1, waitMs);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        }
    }
}

bool ChildProcess::signal(int signalNumber)
{
    std::lock_guard lock(m_mutex);
    if (reapLocked(false))
        return false;
    if (m_pidfd >= 0)
        return ::pidfd_send_signal(m_pidfd, signalNumber, nullptr, 0) == 0;
    return ::kill(m_pid, signalNumber) == 0;
}

std::optional<int> ChildProcess::terminationStatus()
{
    std::lock_guard lock(m_mutex);
    if (!reapLocked(false))
        return std::nullopt;
    return m_status;
}

bool ChildProcess::signalGroup(int signalNumber)
{
    std::lock_guard lock(m_mutex);
    if (reapLocked(false))
        return false;
    return ::kill(-m_pid, signalNumber) == 0;
}

void ChildProcess::waitEndedUnreaped(int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        siginfo_t info {};
        int r;
        do {
            r = ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
        } while (r < 0 && errno == EINTR);
        if (r < 0 || info.si_pid == m_pid)
            return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return;
        const int waitMs = int(std::min<long long>(left, 20));
        if (m_pidfd >= 0) {
            pollfd p{m_pidfd, POLLIN, 0};
            ::poll(&p, 1, waitMs);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        }
    }
}

void ChildProcess::endGroup(int first, int graceMs)
{
    {
        std::lock_guard lock(m_mutex);
        if (reapLocked(false))
            return;
        // The child may not lead its group yet (between start and its setsid).
        ::kill(-m_pid, first);
        ::kill(m_pid, first);
    }
    waitEndedUnreaped(graceMs);
    std::lock_guard lock(m_mutex);
    if (m_reaped)
        return;
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
    reapLocked(true);
}

} // namespace sorvane::platform
