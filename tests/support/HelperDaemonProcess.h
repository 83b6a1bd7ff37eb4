#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace sorvane::test {

// The real helper daemon, started as root on a socket in a temporary folder of
// its own, accepting only the given client executables. While the object lives,
// $SORVANE_HELPER_SOCKET of this process points the application's helper client
// at it (restored afterwards). Needs root; ready() tells whether it answers.
class HelperDaemonProcess {
public:
    // How the daemon is started: by hand, serving the users it is told
    // (--serve-uids), or as systemd starts it, asking polkit whom to serve.
    enum class Launch { servingUids, socketActivated };
    // Where its standard error (its log) goes: a file log() reads, or a pipe
    // that is full from the start and that nobody reads, as a journal that has
    // stopped taking lines: every write to it waits.
    enum class Log { file, unread };

    // `daemon`: the helper executable; `allowedClients`: absolute executable
    // paths; `servedUids`: the users it serves (started by hand there is no
    // polkit to ask), by default this process's user; `systemRoot`: the
    // daemon's $SORVANE_SYSTEM_ROOT, by default a temporary folder of its own
    // (a card mounted under its "/mnt" or "/media" counts as removable media).
    // Socket-activated, it asks the pkcheck under its system root
    // (pkcheckPath()), which the test writes.
    HelperDaemonProcess(const QString& daemon, const QStringList& allowedClients, QList<uint> servedUids = {},
                        const QString& systemRoot = {}, Launch launch = Launch::servingUids, Log logTo = Log::file);
    ~HelperDaemonProcess();
    HelperDaemonProcess(const HelperDaemonProcess&) = delete;
    HelperDaemonProcess& operator=(const HelperDaemonProcess&) = delete;

    bool ready() const { return m_ready; }
    QString error() const { return m_error; }
    QString socketPath() const;
    // The daemon's system root (its allowed-client list and legacy files live there).
    QString systemRoot() const;
    qint64 processId() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    // Where the socket-activated daemon finds polkit's checker.
    QString pkcheckPath() const;
    // What the daemon has written to its standard error (its log) so far; the
    // whole log is also copied to this process's standard error at the end.
    QString log() const;

    // Where the machine offers a pids cgroup, the daemon runs in one of its
    // own, as systemd runs a service: every process it makes is counted there,
    // even once its parent is gone. Empty when there is none.
    QString cgroup() const { return m_cgroup; }
    // The daemon's processes: its cgroup's, or the daemon alone without one.
    QList<qint64> processes() const;
    // How many of them are in uninterruptible sleep (state D).
    int processesInUninterruptibleSleep() const;
    // How many threads of them wait on a FUSE server's answer (their wait
    // channel a FUSE request's), in state S (until a signal) or D.
    int threadsWaitingOnFuse() const;
    // Sets the cgroup's pids.max (negative: no limit).
    bool setTaskLimit(int tasks);
    // Stops the daemon as systemd does (SIGTERM); whether every one of its
    // processes has ended within `timeoutMs`.
    bool stop(int timeoutMs);

    // The helper inside the build's application bundle.
    static QString bundledDaemon(const QString& bundleDir);
    // Starts `daemon` with `arguments` in `process` as systemd's socket
    // activation does: a listening socket at `socket` (anyone may connect,
    // systemd's backlog) is bound here before the daemon starts, so it takes
    // connections at once whatever the machine is busy with, and reaches the
    // daemon as its descriptor 3 with LISTEN_PID naming the daemon's process.
    // `inChild`, when given, also runs between fork and exec (async-signal-safe
    // calls only). Whether the daemon started; `error` says why not.
    static bool startActivated(QProcess& process, const QString& socket, const QString& daemon, const QStringList& arguments,
                               const std::function<void()>& inChild = {}, QString* error = nullptr);
    // Why the daemon cannot be started here, or empty.
    static QString unavailableReason();

private:
    QString logPath() const;

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_systemRoot;
    QString m_cgroup;
    int m_cgroupProcs = -1;
    // The ends of the unread log's pipe: the reader is kept open and never read.
    int m_unreadLog[2] = {-1, -1};
    bool m_ready = false;
    QString m_error;
    QByteArray m_previousSocket;
    bool m_hadPreviousSocket = false;
};

} // namespace sorvane::test
