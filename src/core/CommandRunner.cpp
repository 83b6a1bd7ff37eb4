#include "core/CommandRunner.h"
#include "platform/FileNames.h"

#include "platform/ChildProcess.h"
#include "platform/Locations.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUuid>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sorvane::CommandRunner {

namespace {

using Clock = std::chrono::steady_clock;
using Child = platform::ChildProcess;

std::mutex activeProcessLock;
std::vector<std::shared_ptr<Child>> activeProcesses;

// The utility class: work the user does not wait on interactively.
constexpr int utilityNiceIncrement = 10;

void registerChild(const std::shared_ptr<Child>& child)
{
    std::lock_guard lock(activeProcessLock);
    activeProcesses.push_back(child);
}

void deregisterChild(const std::shared_ptr<Child>& child)
{
    std::lock_guard lock(activeProcessLock);
    std::erase(activeProcesses, child);
}

// A log file of one stream: made exclusively (no link or earlier file is ever
// followed), readable by the owner only, removed when the run ends.
class LogFile {
public:
    LogFile(const QString& folder, const QString& name)
        : m_path(platform::FileNames::encode(folder + QLatin1Char('/') + name))
    {
        m_fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            throw PlatformError::fromErrno(errno, QStringLiteral("Cannot create the log file %1").arg(platform::FileNames::decode(m_path)));
    }
    ~LogFile()
    {
        ::close(m_fd);
        ::unlink(m_path.constData());
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    int fd() const { return m_fd; }

    // The whole log; empty when it cannot be read.
    QByteArray contents() const
    {
        QByteArray data;
        char buffer[65536];
        off_t offset = 0;
        for (;;) {
            const ssize_t n = ::pread(m_fd, buffer, sizeof buffer, offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return {};
            if (n == 0)
                return data;
            data.append(buffer, n);
            offset += n;
        }
    }

private:
    QByteArray m_path;
    int m_fd = -1;
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    void adopt(int fd)
    {
        reset();
        m_fd = fd;
    }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

QString decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

// Ends a child after cancellation or time-out: the terminate request to its
// whole process group, a short grace period, then a kill of the group, so that
// nothing the tool started runs on; the child is reaped in every case.
void stopChild(Child& child)
{
    child.endGroup(SIGTERM, detail::terminateGraceMilliseconds);
}

enum class InputResult { written, cancelled, timedOut };

bool deadlinePassed(const std::optional<Clock::time_point>& deadline)
{
    return deadline && Clock::now() >= *deadline;
}

std::optional<Clock::time_point> deadlineAfter(double timeout)
{
    // A time-out too large to represent (or not a number) never expires.
    if (!(timeout < 1e9))
        return std::nullopt;
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(timeout, 0.0)));
}

// Writes the text to the child's standard input without ever blocking: a child
// that does not read makes this wait in short steps that watch the token, the
// time limit and the child itself. A child that closed its input ends the writing
// quietly; the broken pipe raises no SIGPIPE that could end the application.
InputResult writeStandardInput(int fd, const QByteArray& data, Child& child, const RepairCancellationToken* token,
                               const std::optional<Clock::time_point>& limit)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);

    InputResult result = InputResult::written;
    bool brokenPipe = false;
    qsizetype offset = 0;
    while (offset < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + offset, size_t(data.size() - offset));
        if (n > 0) {
            offset += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            // Another process may hold the read end after the child ended.
            if (!child.isRunning())
                break;
            if (token && token->isCancelled()) {
                result = InputResult::cancelled;
                break;
            }
            if (deadlinePassed(limit)) {
                result = InputResult::timedOut;
                break;
            }
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, detail::pollMilliseconds);
            continue;
        }
        brokenPipe = n < 0 && errno == EPIPE;
        break;
    }
    if (brokenPipe) {
        // Take the signal the failed write left pending on this thread.
        const timespec now{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

bool isExecutableFile(const QString& path)
{
    const QByteArray native = platform::FileNames::encode(path);
    struct stat st {};
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.constData(), X_OK) == 0;
}

} // namespace

namespace detail {

QString timeoutMessage(double timeout)
{
    const double minutes = std::trunc(timeout / 60);
    const qint64 whole = std::isfinite(minutes)
        ? qint64(std::clamp(minutes, double(std::numeric_limits<qint32>::min()), double(std::numeric_limits<qint32>::max())))
        : 0;
    return QStringLiteral("The repair tool timed out after ") + QString::number(whole)
        + QStringLiteral(" minutes. No original file was changed.");
}

int activeProcessCount()
{
    std::lock_guard lock(activeProcessLock);
    return int(activeProcesses.size());
}

} // namespace detail

std::optional<QString> firstExecutable(const QString& name, const QStringList& extraCandidates)
{
    QStringList candidates = extraCandidates;
    const QString resources = platform::Locations::bundleResourcesDirectory();
    if (!resources.isEmpty() && QFileInfo(resources).isDir()) {
        candidates << resources + QStringLiteral("/Tools/") + name
                   << resources + QStringLiteral("/Tools/") + name + QStringLiteral("-macos");
    }
    if (name == QLatin1String("zip") || name == QLatin1String("unzip"))
        candidates << QStringLiteral("/usr/bin/") + name << QStringLiteral("/bin/") + name;
    for (const QString& candidate : candidates) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

CommandOutput run(const QString& executable, const QStringList& arguments,
                  const std::optional<QString>& currentDirectory, const std::optional<QString>& standardInput,
                  const RepairCancellationToken* cancellationToken, double timeout)
{
    const QString folder = platform::Locations::privateTemporaryDirectory();
    if (folder.isEmpty())
        throw PlatformError(PlatformError::posixDomain, EACCES, QStringLiteral("No private temporary folder is available."));
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const LogFile outputLog(folder, QStringLiteral("SorvaneCommand-") + uuid + QStringLiteral("-stdout.log"));
    const LogFile errorLog(folder, QStringLiteral("SorvaneCommand-") + uuid + QStringLiteral("-stderr.log"));

    FileDescriptor inputRead;
    FileDescriptor inputWrite;
    if (standardInput) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw PlatformError::fromErrno(errno, QStringLiteral("Cannot create the input pipe"));
        inputRead.adopt(fds[0]);
        inputWrite.adopt(fds[1]);
    }

    platform::ChildProcess::Options options;
    options.executable = executable;
    options.arguments = arguments;
    options.workingDirectory = currentDirectory;
    options.standardInput = inputRead.get();
    options.standardOutput = outputLog.fd();
    options.standardError = errorLog.fd();
    options.niceIncrement = utilityNiceIncrement;
    int launchError = 0;
    const std::shared_ptr<Child> child = Child::start(options, &launchError);
    if (!child)
        throw PlatformError::fromErrno(launchError, QStringLiteral("Cannot launch %1").arg(executable));
    inputRead.reset();

    // Registered from the launch on, so a quit while the input is being written
    // reaches this child too.
    registerChild(child);
    struct Deregister {
        const std::shared_ptr<Child>& child;
        ~Deregister() { deregisterChild(child); }
    } deregister{child};

    if (standardInput) {
        const InputResult written = writeStandardInput(inputWrite.get(), standardInput->toUtf8(), *child,
                                                       cancellationToken, deadlineAfter(timeout));
        inputWrite.reset();
        if (written == InputResult::cancelled) {
            stopChild(*child);
            throw CancellationError();
        }
        if (written == InputResult::timedOut) {
            stopChild(*child);
            throw CommandError::timedOut(detail::timeoutMessage(timeout));
        }
    }

    const std::optional<Clock::time_point> deadline = deadlineAfter(timeout);
    for (;;) {
        if (!child->isRunning())
            break;
        if (cancellationToken && cancellationToken->isCancelled()) {
            stopChild(*child);
            throw CancellationError();
        }
        if (deadlinePassed(deadline)) {
            stopChild(*child);
            throw CommandError::timedOut(detail::timeoutMessage(timeout));
        }
        // Wakes early when the child ends.
        child->waitForExit(detail::pollMilliseconds);
    }

    CommandOutput output;
    output.status = child->terminationStatus().value_or(0);
    output.stdout = decodeUtf8(outputLog.contents());
    output.stderr = decodeUtf8(errorLog.contents());
    return output;
}

void terminateAll()
{
    std::vector<std::shared_ptr<Child>> children;
    {
        std::lock_guard lock(activeProcessLock);
        children = activeProcesses;
    }
    // A child that has ended is reaped, and a reaped child is never signalled.
    for (const auto& child : children)
        child->signalGroup(SIGTERM);
}

} // namespace sorvane::CommandRunner
