#include "Peer.h"

#include "helperprotocol/HelperTransport.h"
#include "platform/FileNames.h"
#include "platform/ProcessTable.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace sorvane::helperd {

namespace {

quint64 ticksSinceBoot()
{
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    return quint64(now.tv_sec) * quint64(perSecond) + quint64(now.tv_nsec) / (1'000'000'000ULL / quint64(perSecond));
}

// The process a pidfd names, as this daemon's namespace numbers it: from the
// daemon's own table, never the peer's.
pid_t pidOf(int pidfd)
{
    char name[48];
    std::snprintf(name, sizeof(name), "/proc/self/fdinfo/%d", pidfd);
    const auto info = platform::ProcessTable::detail::readProcFile(AT_FDCWD, name);
    if (!info)
        return 0;
    for (const QByteArray& line : info->split('\n')) {
        if (line.startsWith("Pid:"))
            return pid_t(line.mid(4).trimmed().toInt());
    }
    return 0;
}

} // namespace

Peer::Peer(ClientCheck::PeerIdentity identity, int pidfd, bool fromSocket, quint64 acceptedTicks)
    : m_identity(identity), m_pidfd(pidfd), m_fromSocket(fromSocket), m_acceptedTicks(acceptedTicks)
{
}

Peer::~Peer()
{
    for (int fd : {m_pidfd, m_procDirectory}) {
        if (fd >= 0)
            ::close(fd);
    }
}

Peer::Peer(Peer&& other) noexcept
    : m_identity(other.m_identity), m_pidfd(std::exchange(other.m_pidfd, -1)),
      m_procDirectory(std::exchange(other.m_procDirectory, -1)), m_fromSocket(other.m_fromSocket),
      m_acceptedTicks(other.m_acceptedTicks)
{
}

Peer& Peer::operator=(Peer&& other) noexcept
{
    if (this != &other) {
        this->~Peer();
        new (this) Peer(std::move(other));
    }
    return *this;
}

std::optional<Peer> Peer::pin(int socketFd)
{
    const auto credentials = HelperTransport::peer(socketFd);
    if (!credentials || credentials->pid <= 0)
        return std::nullopt;
    int pidfd = -1;
    socklen_t length = sizeof(pidfd);
    bool fromSocket = ::getsockopt(socketFd, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) == 0 && pidfd >= 0;
    if (!fromSocket)
        pidfd = int(::syscall(SYS_pidfd_open, credentials->pid, 0));
    if (pidfd < 0)
        return std::nullopt;
    return Peer({credentials->pid, credentials->uid, credentials->gid, 0}, pidfd, fromSocket, ticksSinceBoot());
}

bool Peer::alive() const
{
    if (m_procDirectory >= 0) {
        // Looked up anew: a process that has been reaped has no entries.
        struct stat info {};
        return ::fstatat(m_procDirectory, "status", &info, 0) == 0;
    }
    return m_pidfd >= 0 && ::syscall(SYS_pidfd_send_signal, m_pidfd, 0, nullptr, 0) == 0;
}

int Peer::openPidfd() const
{
    if (m_procDirectory < 0)
        return -1;
    const int pidfd = int(::syscall(SYS_pidfd_open, m_identity.pid, 0));
    // Opened by number: the peer's only while the peer still lived after it.
    if (pidfd >= 0 && !alive()) {
        ::close(pidfd);
        return -1;
    }
    return pidfd;
}

bool Peer::identify(bool startTime, Clock::time_point deadline)
{
    if (m_procDirectory >= 0)
        return true;
    if (m_pidfd < 0)
        return false;
    char path[32];
    std::snprintf(path, sizeof(path), "/proc/%d", int(m_identity.pid));
    const int directory = ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return false;
    // The pidfd still names a live process of that number, so the directory
    // opened is that process's.
    if (pidOf(m_pidfd) != m_identity.pid || !alive()) {
        ::close(directory);
        return false;
    }
    m_procDirectory = directory;
    ::close(std::exchange(m_pidfd, -1));
    // status answers at once, whatever the process is doing.
    const auto status = platform::ProcessTable::detail::readProcFile(m_procDirectory, "status");
    if (!status || platform::ProcessTable::detail::parseEffectiveUser(*status) != m_identity.uid)
        return false;
    // A pidfd opened by number is the peer only if that process started
    // before the connection was accepted; the socket's own names the peer.
    if (startTime || !m_fromSocket) {
        // stat waits while the process is in an exec: on this thread only.
        const auto stat = platform::ProcessTable::detail::readProcFile(m_procDirectory, "stat");
        const auto fields = stat ? platform::ProcessTable::detail::parseStat(*stat) : std::nullopt;
        if (!fields || fields->startTicks == 0 || fields->startTicks > m_acceptedTicks)
            return false;
        m_identity.startTicks = fields->startTicks;
    }
    return alive() && Clock::now() < deadline;
}

bool Peer::runsOneOf(const QStringList& allowed, Clock::time_point deadline) const
{
    if (m_procDirectory < 0)
        return false;
    // The executable may lie on the peer's own FUSE mount whose server never
    // answers: its cached attributes are read, the server is not asked.
    struct statx running {};
    if (::statx(m_procDirectory, "exe", AT_STATX_DONT_SYNC, STATX_INO, &running) != 0 || Clock::now() >= deadline)
        return false;
    const dev_t runningDevice = makedev(running.stx_dev_major, running.stx_dev_minor);
    for (const QString& path : allowed) {
        struct stat candidate {};
        if (::stat(platform::FileNames::encode(path).constData(), &candidate) == 0 && S_ISREG(candidate.st_mode) &&
            candidate.st_dev == runningDevice && candidate.st_ino == running.stx_ino && ClientCheck::isRootControlled(path))
            return true;
    }
    return false;
}

std::optional<struct statx> Peer::descriptor(int number, bool uniqueMount) const
{
    if (m_procDirectory < 0 || number < 0)
        return std::nullopt;
    char name[24];
    std::snprintf(name, sizeof(name), "fd/%d", number);
    struct statx info {};
    constexpr unsigned uniqueMountId = 0x4000; // STATX_MNT_ID_UNIQUE, Linux 6.8
    const unsigned wanted = STATX_TYPE | (uniqueMount ? uniqueMountId : STATX_MNT_ID);
    if (::statx(m_procDirectory, name, AT_STATX_DONT_SYNC, wanted, &info) != 0 || (info.stx_mask & wanted) != wanted)
        return std::nullopt;
    return info;
}

std::optional<quint64> Peer::mountNamespace() const
{
    if (m_procDirectory < 0)
        return std::nullopt;
    const int space = ::openat(m_procDirectory, "ns/mnt", O_RDONLY | O_CLOEXEC);
    if (space < 0)
        return std::nullopt;
    constexpr unsigned long getMountNamespaceId = _IOR(0xb7, 0x5, quint64); // NS_GET_MNTNS_ID
    quint64 id = 0;
    const bool known = ::ioctl(space, getMountNamespaceId, &id) == 0 && id != 0;
    ::close(space);
    return known ? std::optional<quint64>(id) : std::nullopt;
}

bool Peer::eachMount(const std::function<bool(QByteArrayView line)>& line, qint64 limit) const
{
    if (m_procDirectory < 0)
        return false;
    const int fd = ::openat(m_procDirectory, "mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A line holds two paths, a source and options, each escaped at most four
    // times over, far below this: one buffer, reused, for the whole table.
    constexpr qsizetype chunk = 16 * 1024;
    constexpr qsizetype longestLine = 64 * 1024;
    thread_local std::vector<char> buffer;
    buffer.resize(size_t(longestLine + chunk));
    qsizetype held = 0;
    qint64 total = 0;
    bool skipping = false;
    bool read = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data() + held, size_t(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            read = false;
            break;
        }
        held += got;
        total += got;
        qsizetype start = 0;
        bool stop = false;
        for (;;) {
            const void* end = std::memchr(buffer.data() + start, '\n', size_t(held - start));
            if (!end)
                break;
            const qsizetype at = static_cast<const char*>(end) - buffer.data();
            if (!skipping && !line(QByteArrayView(buffer.data() + start, at - start))) {
                stop = true;
                break;
            }
            skipping = false;
            start = at + 1;
        }
        if (stop || got == 0)
            break;
        if (total > limit) {
            read = false;
            break;
        }
        std::memmove(buffer.data(), buffer.data() + start, size_t(held - start));
        held -= start;
        // A line longer than any mount's is crafted: dropped up to its end.
        if (held > longestLine) {
            held = 0;
            skipping = true;
        }
    }
    ::close(fd);
    return read;
}

} // namespace sorvane::helperd
