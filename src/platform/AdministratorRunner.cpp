/*
 * Runs a command through pkexec, blocks until it ends and returns its exit status with what it
 * wrote to standard error. Standard input and output are shared with this process; the error
 * stream alone goes through a pipe. Failure to start is thrown as a system_error, while a command
 * that fails is reported in the result. An installed override replaces the whole run and is the
 * only one to receive the prompt.
 */
#include "platform/AdministratorRunner.h"

#include "platform/ChildProcess.h"
#include "platform/SystemTools.h"

#include <QMutex>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace sorvane::platform::AdministratorRunner {

namespace {
QMutex overrideMutex;
Runner currentOverride;

Result runPkexec(const QStringList& arguments)
{
    const QString program = detail::programSlot().get().value_or(SystemTools::pkexec);
    int errorPipe[2];
    // Close-on-exec keeps both ends from leaking into other programs started meanwhile, where a
    // stray write end would hold the pipe open.
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "Cannot start " + program.toStdString());
    // The child's arguments keep the bytes of the names they carry (ChildProcess
    // encodes them with FileNames), which QProcess would not.
    ChildProcess::Options options;
    options.executable = program;
    options.arguments = arguments;
    options.standardInput = STDIN_FILENO;
    options.standardOutput = STDOUT_FILENO;
    options.standardError = errorPipe[1];
    int error = 0;
    // This process closes its write end right after the start, whether that worked or not. If it
    // stayed open, the read loop would never see the end of the output.
    const auto child = ChildProcess::start(options, &error);
    ::close(errorPipe[1]);
    if (!child) {
        ::close(errorPipe[0]);
        throw std::system_error(error, std::generic_category(), "Cannot start " + program.toStdString());
    }
    // No time limit: the user may take as long as they like in the dialog.
    Result result;
    char buffer[4096];
    // The pipe is emptied before the wait. The other way round, a child writing more than the pipe
    // holds would block, and neither side would go on.
    for (;;) {
        const ssize_t n = ::read(errorPipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.errorOutput.append(buffer, qsizetype(n));
    }
    ::close(errorPipe[0]);
    child->waitForExit(-1);
    // A child without a termination status is reported as -1.
    result.exitStatus = child->terminationStatus().value_or(-1);
    return result;
}
} // namespace

Result run(const QStringList& arguments, const QString& prompt)
{
    Runner runner;
    {
        // Copied under the lock and called outside it, so a long run does not block other threads
        // here.
        QMutexLocker lock(&overrideMutex);
        runner = currentOverride;
    }
    if (runner)
        return runner(arguments, prompt);
    return runPkexec(arguments);
}

ScopedOverride::ScopedOverride(Runner runner)
{
    QMutexLocker lock(&overrideMutex);
    // Kept for the destructor to restore, so nested overrides must be destroyed innermost first.
    m_previous = std::move(currentOverride);
    currentOverride = std::move(runner);
}

ScopedOverride::~ScopedOverride()
{
    QMutexLocker lock(&overrideMutex);
    currentOverride = std::move(m_previous);
}

Substitutable<QString>& detail::programSlot()
{
    static Substitutable<QString> slot;
    return slot;
}

} // namespace sorvane::platform::AdministratorRunner
