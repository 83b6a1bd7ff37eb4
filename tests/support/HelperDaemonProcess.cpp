/*
 * Runs a daemon executable for a test and cleans up after it. The constructor lays out a temporary
 * folder, writes the client list, tries to set up a cgroup, launches the process and polls until
 * its socket takes a connection; only then does it change this process's environment and set
 * m_ready. A failed step leaves its reason in m_error, and the destructor copes with an object
 * that got only that far. m_cgroup decides what the process queries see: the whole cgroup or, when
 * empty, m_process alone.
 */
#include "support/HelperDaemonProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sorvane::test {

namespace {

bool connectable(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address {};
    // The >= keeps room for the terminating NUL, which the zeroed address supplies: with 108 bytes
    // in sun_path, a name of 107 fits and one of 108 does not.
    if (size_t(native.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

// A new pids cgroup, v2 or v1, or empty where there is none.
QString makePidsCgroup()
{
    static int made = 0;
    const QString name = QStringLiteral("sorvane-daemon-%1-%2").arg(::getpid()).arg(++made);
    QFile controllers(QStringLiteral("/sys/fs/cgroup/cgroup.controllers"));
    QString root;
    if (controllers.open(QIODevice::ReadOnly) && controllers.readAll().split(' ').contains("pids")) {
        // In v2 a child cgroup has pids files only if its parent passes the controller on. The
        // result is not looked at here; the check for pids.max below tells whether it worked.
        QFile subtree(QStringLiteral("/sys/fs/cgroup/cgroup.subtree_control"));
        if (subtree.open(QIODevice::WriteOnly))
            subtree.write("+pids");
        root = QStringLiteral("/sys/fs/cgroup");
    } else if (QFileInfo::exists(QStringLiteral("/sys/fs/cgroup/pids/cgroup.procs"))) {
        root = QStringLiteral("/sys/fs/cgroup/pids");
    }
    if (root.isEmpty() || ::geteuid() != 0)
        return {};
    const QString path = root + QLatin1Char('/') + name;
    if (::mkdir(QFile::encodeName(path).constData(), 0755) != 0 || !QFileInfo::exists(path + QStringLiteral("/pids.max"))) {
        ::rmdir(QFile::encodeName(path).constData());
        return {};
    }
    return path;
}

} // namespace

QList<qint64> HelperDaemonProcess::processes() const
{
    QList<qint64> pids;
    if (m_cgroup.isEmpty()) {
        if (m_process.state() == QProcess::Running)
            pids << m_process.processId();
        return pids;
    }
    QFile procs(m_cgroup + QStringLiteral("/cgroup.procs"));
    if (procs.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : procs.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                pids << line.trimmed().toLongLong();
        }
    }
    return pids;
}

int HelperDaemonProcess::processesInUninterruptibleSleep() const
{
    int count = 0;
    for (qint64 pid : processes()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The command name stands in parentheses and may itself hold spaces or a ')', so the state
        // is found from the last one: in "812 (a) b) D 1" it is the character two past the final
        // ')'.
        const qsizetype end = line.lastIndexOf(')');
        count += end > 0 && line.mid(end + 2, 1) == "D" ? 1 : 0;
    }
    return count;
}

int HelperDaemonProcess::threadsWaitingOnFuse() const
{
    int count = 0;
    for (qint64 pid : processes()) {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile channel(tasks + QLatin1Char('/') + task + QStringLiteral("/wchan"));
            const QByteArray where = channel.open(QIODevice::ReadOnly) ? channel.readAll() : QByteArray();
            count += where == "request_wait_answer" || where.startsWith("fuse_") ? 1 : 0;
        }
    }
    return count;
}

bool HelperDaemonProcess::setTaskLimit(int tasks)
{
    QFile limit(m_cgroup + QStringLiteral("/pids.max"));
    // m_cgroup is tested before the file is opened, since without a cgroup the path would be a
    // bare /pids.max. A limit of -1 writes "max", 0 writes "0".
    return !m_cgroup.isEmpty() && limit.open(QIODevice::WriteOnly) &&
           limit.write(tasks < 0 ? QByteArray("max") : QByteArray::number(tasks)) > 0;
}

// Waits until QProcess has seen the daemon end and processes() is empty, which with a cgroup
// includes children that outlive it. On a timeout nothing is killed; that is left to the caller,
// as in the destructor.
bool HelperDaemonProcess::stop(int timeoutMs)
{
    if (m_process.state() != QProcess::NotRunning)
        m_process.terminate();
    QDeadlineTimer deadline(timeoutMs);
    while (m_process.state() != QProcess::NotRunning || !processes().isEmpty()) {
        if (deadline.hasExpired())
            return false;
        // The pause of the loop while the daemon runs, which also lets QProcess notice its end.
        // After that it returns at once, so the sleep below takes over.
        m_process.waitForFinished(20);
        if (m_process.state() == QProcess::NotRunning)
            QThread::msleep(20);
    }
    return true;
}

QString HelperDaemonProcess::bundledDaemon(const QString& bundleDir)
{
    return bundleDir + QStringLiteral("/Contents/Library/LaunchServices/app.sorvane.KeldrithV5");
}

QString HelperDaemonProcess::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("the helper daemon needs root");
    return {};
}

bool HelperDaemonProcess::startActivated(QProcess& process, const QString& socket, const QString& daemon,
                                         const QStringList& arguments, const std::function<void()>& inChild, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QByteArray native = QFile::encodeName(socket);
    sockaddr_un address {};
    if (size_t(native.size()) >= sizeof(address.sun_path))
        return fail(QStringLiteral("the socket path is too long"));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    // Close-on-exec here: only the daemon's child gets it, as its descriptor 3.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(native.constData(), 0666) != 0 || ::listen(listener, SOMAXCONN) != 0) {
        const QString why = QStringLiteral("could not listen on the socket: ") + QString::fromLocal8Bit(std::strerror(errno));
        if (listener >= 0)
            ::close(listener);
        return fail(why);
    }
    // inChild goes first because dup2 onto 3 replaces whatever the child had there, possibly the
    // cgroup descriptor inChild writes to. The copy dup2 makes stays open across exec, but with
    // both numbers 3 it does nothing, so there the close-on-exec flag is cleared instead.
    process.setChildProcessModifier([listener, inChild] {
        if (inChild)
            inChild();
        if (listener == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(listener, 3);
    });
    // An empty environment means "inherit"; one inserted variable would turn it into the whole
    // environment, so it is filled from the system first.
    QProcessEnvironment environment =
        process.processEnvironment().isEmpty() ? QProcessEnvironment::systemEnvironment() : process.processEnvironment();
    environment.insert(QStringLiteral("LISTEN_FDS"), QStringLiteral("1"));
    environment.remove(QStringLiteral("LISTEN_PID"));
    environment.remove(QStringLiteral("LISTEN_FDNAMES"));
    process.setProcessEnvironment(environment);
    // The shell only names its own process, which exec keeps, and is gone.
    process.start(QStringLiteral("/bin/sh"),
                  QStringList {QStringLiteral("-c"), QStringLiteral("LISTEN_PID=$$; export LISTEN_PID; exec \"$0\" \"$@\""), daemon} +
                      arguments);
    // The child got its copy at the fork, so the parent's can go afterwards. Kept open, it would
    // let clients connect to the backlog even with the daemon dead.
    const bool started = process.waitForStarted(10'000);
    ::close(listener);
    return started || fail(QStringLiteral("the daemon did not start: ") + process.errorString());
}

QString HelperDaemonProcess::pkcheckPath() const
{
    return systemRoot() + QStringLiteral("/usr/bin/pkcheck");
}

namespace {
// Short paths: socket addresses are limited to 107 bytes. A short TMPDIR is
// preferred to /tmp, which may be another system's seen through a shared file
// system (User-mode Linux's hostfs), owned there by someone else, where the
// application would rightly not trust a socket.
QString socketFolderBase()
{
    // With a base of 40 characters, the folder name adds 22 and the rest of socketPath() another
    // 40: 102 in all, under the limit.
    const QString temporary = QDir::tempPath();
    return temporary.size() <= 40 ? temporary : QStringLiteral("/tmp");
}
} // namespace

HelperDaemonProcess::HelperDaemonProcess(const QString& daemon, const QStringList& allowedClients, QList<uint> servedUids,
                                         const QString& daemonSystemRoot, Launch launch, Log logTo)
    : m_dir(socketFolderBase() + QStringLiteral("/sorvane-helper-XXXXXX")), m_systemRoot(daemonSystemRoot)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    QDir().mkpath(systemRoot() + QStringLiteral("/etc/sorvane"));
    QFile list(systemRoot() + QStringLiteral("/etc/sorvane/allowed-clients"));
    if (!list.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the allowed-client list");
        return;
    }
    list.write(allowedClients.join(QLatin1Char('\n')).toUtf8() + '\n');
    list.close();
    ::chmod(QFile::encodeName(list.fileName()).constData(), 0644);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SORVANE_SYSTEM_ROOT"), systemRoot());
    environment.insert(QStringLiteral("SORVANE_HELPER_SOCKET"), socketPath());
    // This process may itself have been socket-activated, and its values must not reach a daemon
    // started by hand. startActivated() builds on this environment and adds its own.
    environment.remove(QStringLiteral("LISTEN_PID"));
    environment.remove(QStringLiteral("LISTEN_FDS"));
    m_process.setProcessEnvironment(environment);
    if (logTo == Log::unread) {
        // One page, filled: the daemon's first write waits, and every one after.
        if (::pipe2(m_unreadLog, O_CLOEXEC) != 0) {
            m_error = QStringLiteral("no pipe for the log");
            return;
        }
        ::fcntl(m_unreadLog[1], F_SETPIPE_SZ, 4096);
        ::fcntl(m_unreadLog[1], F_SETFL, O_NONBLOCK);
        // The pipe is non-blocking while it is filled, so the write that finds it full fails and
        // ends the loop instead of hanging here. Clearing the flag afterwards matters because the
        // daemon's copy of this end shares it, and its writes are meant to block.
        const QByteArray filler(4096, '.');
        while (::write(m_unreadLog[1], filler.constData(), size_t(filler.size())) > 0) {
        }
        ::fcntl(m_unreadLog[1], F_SETFL, 0);
    } else {
        m_process.setStandardErrorFile(logPath());
    }
    m_cgroup = makePidsCgroup();
    if (!m_cgroup.isEmpty())
        m_cgroupProcs = ::open(QFile::encodeName(m_cgroup + QStringLiteral("/cgroup.procs")).constData(), O_WRONLY | O_CLOEXEC);
    // Between fork and exec: only async-signal-safe calls.
    const std::function<void()> inChild = [cgroup = m_cgroupProcs, log = m_unreadLog[1]] {
        // The child enters the cgroup before exec, so whatever the daemon forks later is counted
        // too. The digits are made by hand, as printf is not async-signal-safe: pid 407 fills
        // places 15, 14 and 13, and three bytes are written from 13.
        if (cgroup >= 0) {
            char digits[16];
            int at = int(sizeof(digits));
            for (pid_t pid = ::getpid(); pid > 0 && at > 0; pid /= 10)
                digits[--at] = char('0' + pid % 10);
            (void)!::write(cgroup, digits + at, sizeof(digits) - size_t(at));
        }
        if (log >= 0)
            ::dup2(log, STDERR_FILENO);
    };
    if (servedUids.isEmpty())
        servedUids << ::geteuid();
    QStringList uids;
    for (uint uid : servedUids)
        uids << QString::number(uid);
    if (launch == Launch::socketActivated) {
        QDir().mkpath(QFileInfo(socketPath()).path());
        if (!startActivated(m_process, socketPath(), daemon, {}, inChild, &m_error))
            return;
    } else {
        m_process.setChildProcessModifier(inChild);
        m_process.start(daemon, {QStringLiteral("--serve-uids"), uids.join(QLatin1Char(','))});
        if (!m_process.waitForStarted(10'000)) {
            m_error = QStringLiteral("the daemon did not start: ") + m_process.errorString();
            return;
        }
    }
    QDeadlineTimer deadline(10'000);
    // A socket from startActivated() already listens, so the first try can succeed before the
    // daemon accepts anything; started by hand, the daemon has to create it. The state check ends
    // the wait early if the daemon dies, and waitForFinished() keeps that state current.
    while (!connectable(socketPath())) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
            m_error = QStringLiteral("the daemon did not open its socket");
            return;
        }
        m_process.waitForFinished(20);
    }
    // Unset and empty are different things to restore, hence the flag beside the bytes. Objects
    // that overlap must be destroyed in reverse order, or an older socket path comes back.
    m_hadPreviousSocket = qEnvironmentVariableIsSet("SORVANE_HELPER_SOCKET");
    m_previousSocket = qgetenv("SORVANE_HELPER_SOCKET");
    qputenv("SORVANE_HELPER_SOCKET", QFile::encodeName(socketPath()));
    m_ready = true;
}

HelperDaemonProcess::~HelperDaemonProcess()
{
    if (m_ready) {
        if (m_hadPreviousSocket)
            qputenv("SORVANE_HELPER_SOCKET", m_previousSocket);
        else
            qunsetenv("SORVANE_HELPER_SOCKET");
    }
    if (m_process.state() != QProcess::NotRunning && !stop(10'000)) {
        m_process.kill();
        m_process.waitForFinished(5'000);
    }
    // Printed after the stop, so the daemon's last lines are in, and before m_dir removes the
    // file. An unread log has no file and prints nothing.
    std::fputs(log().toLocal8Bit().constData(), stderr);
    for (int fd : {m_cgroupProcs, m_unreadLog[0], m_unreadLog[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
    if (!m_cgroup.isEmpty()) {
        // Whatever is left of the daemon goes with it.
        QFile kill(m_cgroup + QStringLiteral("/cgroup.kill"));
        if (kill.open(QIODevice::WriteOnly))
            kill.write("1");
        for (qint64 pid : processes())
            ::kill(pid_t(pid), SIGKILL);
        // A cgroup cannot be removed while a process is in it, and killed ones need a moment to
        // go, so rmdir is retried for up to 10 seconds.
        QDeadlineTimer deadline(10'000);
        while (::rmdir(QFile::encodeName(m_cgroup).constData()) != 0 && !deadline.hasExpired())
            QThread::msleep(20);
    }
}

QString HelperDaemonProcess::logPath() const
{
    return m_dir.path() + QStringLiteral("/daemon.log");
}

QString HelperDaemonProcess::log() const
{
    QFile file(logPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

// Lies under m_dir even when the system root is another tree, so a long root cannot push the
// address over its limit.
QString HelperDaemonProcess::socketPath() const
{
    return m_dir.path() + QStringLiteral("/run/sorvane/app.sorvane.KeldrithV5.sock");
}

QString HelperDaemonProcess::systemRoot() const
{
    return m_systemRoot.isEmpty() ? m_dir.path() : m_systemRoot;
}

} // namespace sorvane::test
