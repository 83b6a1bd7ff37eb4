#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace sorvane::platform {

// One child process started with an argument vector (never a shell), with its
// standard streams connected to descriptors the caller owns.
//
// The child is pinned with a pidfd, and it is reaped only under the same lock that
// guards signal(): a signal can therefore never reach a process that merely got
// the child's identifier after it ended. A child still unreaped when the object
// goes away is killed and reaped, so no zombie is left behind. The child is
// killed when the thread that started it ends (the kernel's parent-death
// signal), so the starting thread must outlive it: callers wait on it there.
class ChildProcess {
public:
    struct Options {
        QString executable;              // a path; no search of $PATH
        QStringList arguments;           // without the program name
        std::optional<QString> workingDirectory;
        int standardInput = -1;          // -1: the null device
        int standardOutput = -1;         // -1: the null device
        int standardError = -1;          // -1: the null device
        int niceIncrement = 0;           // lower the child's CPU priority
        // The child's descriptor table is made from the standard numbers alone,
        // without copying (and so without ever closing) anything else the
        // parent has open: for a root service whose table holds descriptors
        // that peers chose. The streams must be the null device; a program
        // that cannot be started ends with status 127 instead of an error here.
        bool tableOfItsOwn = false;
    };

    // Starts the child; null with *error set to an errno value when the program
    // cannot be started (missing, not executable, bad working folder, ...).
    static std::shared_ptr<ChildProcess> start(const Options& options, int* error);

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    // False once the child has ended (it is reaped here).
    bool isRunning();
    // Waits up to timeoutMs (negative: without limit) for the child to end;
    // true when it has ended.
    bool waitForExit(int timeoutMs);
    // Sends a signal while the child has not been reaped; false otherwise.
    bool signal(int signalNumber);
    // The same to the child's whole process group: the child leads a session of
    // its own, so the group holds what it started (and did not move elsewhere).
    bool signalGroup(int signalNumber);
    // Ends the child and its group: `first` to the group, up to graceMs for the
    // child to end, then SIGKILL to the group, sent while the child is still
    // unreaped (so its identifier still names that group), and the child reaped.
    // No grandchild runs on, whether the child obeyed or not.
    void endGroup(int first, int graceMs);
    // The exit code, or the signal number for a child ended by a signal;
    // absent while it runs.
    std::optional<int> terminationStatus();

private:
    ChildProcess(pid_t pid, int pidfd);
    static std::shared_ptr<ChildProcess> startWithTableOfItsOwn(const QByteArray& path, std::vector<char*>& argv,
                                                                const Options& options, int* error);
    bool reapLocked(bool block);
    // Waits up to timeoutMs for the child to end without reaping it.
    void waitEndedUnreaped(int timeoutMs);

    std::mutex m_mutex;
    const pid_t m_pid;
    const int m_pidfd;
    bool m_reaped = false;
    int m_status = 0;
};

} // namespace sorvane::platform
