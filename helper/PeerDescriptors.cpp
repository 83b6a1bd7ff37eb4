#include "PeerDescriptors.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <linux/sched.h>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace sorvane::helperd::PeerDescriptors {

namespace {

using Clock = std::chrono::steady_clock;

// How long a holder keeps what it was given before it is replaced; how long a
// killed holder, or a close of a peer's file, may take before the FUSE
// connections involved are aborted; how many killed holders may be waiting to
// end; and how long the spawner may take to answer.
constexpr auto holdAtMost = std::chrono::milliseconds(200);
constexpr auto stuckAfter = std::chrono::seconds(2);
constexpr size_t maximumEnding = 2;
constexpr int spawnerAnswerMs = 2000;
constexpr int holderSendBuffer = 4 * 1024 * 1024;
// The most descriptors one message carries (the kernel's SCM_MAX_FD).
constexpr int descriptorsPerMessage = 253;
// What a holder reports after each message: how many connections follow, and
// at most this many of them.
constexpr int reportedPerMessage = 64;
constexpr char fuseConnections[] = "/sys/fs/fuse/connections";

void log(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
}

// Async-signal-safe: the FUSE connection of the file system of `fd`. A mask of
// nothing asks no server, not even one that refuses root its attributes.
unsigned connectionOf(int fd)
{
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, 0, &info) != 0 || info.stx_dev_major != 0 ||
        info.stx_dev_minor == 0)
        return 0;
    char path[64];
    char digits[16];
    int count = 0;
    for (unsigned value = info.stx_dev_minor; value > 0 && count < 15; value /= 10)
        digits[count++] = char('0' + value % 10);
    size_t at = sizeof(fuseConnections) - 1;
    std::memcpy(path, fuseConnections, at);
    path[at++] = '/';
    while (count > 0)
        path[at++] = digits[--count];
    path[at] = '\0';
    return ::access(path, F_OK) == 0 ? info.stx_dev_minor : 0;
}

bool sendDescriptors(int socket, const int* fds, size_t count, const void* data, size_t size)
{
    iovec part {const_cast<void*>(data), size};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(descriptorsPerMessage * sizeof(int))] {};
    if (count > 0) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(count * sizeof(int));
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(count * sizeof(int));
        std::memcpy(CMSG_DATA(header), fds, count * sizeof(int));
    }
    ssize_t sent;
    do {
        sent = ::sendmsg(socket, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == ssize_t(size);
}

// Up to `capacity` descriptors that come with one message into `fds`; the
// message's bytes, or -1.
ssize_t receiveDescriptors(int socket, void* data, size_t size, int* fds, int capacity, int* count, int flags)
{
    iovec part {data, size};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(descriptorsPerMessage * sizeof(int))];
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(size_t(capacity) * sizeof(int));
    ssize_t got;
    do {
        got = ::recvmsg(socket, &message, flags | MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    *count = 0;
    if (got < 0)
        return got;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        const size_t n = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < n && *count < capacity; ++i)
            std::memcpy(&fds[(*count)++], CMSG_DATA(header) + i * sizeof(int), sizeof(int));
    }
    return got;
}

int socketOption(int fd, int option)
{
    int value = 0;
    socklen_t length = sizeof(value);
    return ::getsockopt(fd, SOL_SOCKET, option, &value, &length) == 0 ? value : -1;
}

// The holder, in a process forked by the spawner: only async-signal-safe calls.
// It receives what it is given (so that nothing sits unseen in a queue), drains
// the Unix sockets among it, and reports the FUSE connections of the files; it
// keeps every descriptor until it is killed.
struct Report {
    unsigned count = 0;
    unsigned connections[reportedPerMessage];
};

void holdOne(int fd, int depth, Report& report)
{
    if (const unsigned connection = connectionOf(fd)) {
        bool known = false;
        for (unsigned i = 0; i < report.count; ++i)
            known = known || report.connections[i] == connection;
        if (!known && report.count < unsigned(reportedPerMessage))
            report.connections[report.count++] = connection;
        return;
    }
    const int domain = socketOption(fd, SO_DOMAIN);
    if (domain < 0)
        return;
    const linger abortive {1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
    // The kernel nests passed sockets at most four deep.
    if (domain != AF_UNIX || depth >= 4)
        return;
    ::shutdown(fd, SHUT_RDWR);
    // A queue holds at most the sender's buffer: a few reads of this size.
    static char bytes[256 * 1024];
    int fds[descriptorsPerMessage];
    for (int message = 0; message < 4096; ++message) {
        int count = 0;
        const ssize_t got = receiveDescriptors(fd, bytes, sizeof(bytes), fds, descriptorsPerMessage, &count, MSG_DONTWAIT);
        for (int i = 0; i < count; ++i)
            holdOne(fds[i], depth + 1, report);
        if (got <= 0)
            return;
    }
}

[[noreturn]] void runHolder(int channel)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::prctl(PR_SET_NAME, "descriptor-hold");
    // Receiving must never fail for want of room in the table.
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    for (;;) {
        char byte;
        int fds[descriptorsPerMessage];
        int count = 0;
        const ssize_t got = receiveDescriptors(channel, &byte, 1, fds, descriptorsPerMessage, &count, 0);
        if (got <= 0 && count == 0) {
            if (got < 0 && errno == EINTR)
                continue;
            // The daemon is gone: wait to be killed with it.
            for (;;)
                ::pause();
        }
        Report report;
        for (int i = 0; i < count; ++i)
            holdOne(fds[i], 0, report);
        (void)!::send(channel, &report, sizeof(unsigned) * (1 + report.count), MSG_NOSIGNAL);
    }
}

pid_t cloneWithPidfd(int* pidfd)
{
    clone_args args {};
    args.flags = CLONE_PIDFD;
    args.pidfd = reinterpret_cast<unsigned long long>(pidfd);
    args.exit_signal = SIGCHLD;
    return pid_t(::syscall(SYS_clone3, &args, sizeof(args)));
}

// The spawner: forked before any peer's descriptor was received, so it has
// none. Each request (a sequence number) makes a holder and answers the number
// and the holder's pid with the daemon's end of its channel and a pidfd, or
// with pid 0 and nothing when it could not.
struct Answer {
    unsigned sequence = 0;
    pid_t pid = 0;
};

[[noreturn]] void runSpawner(int control, pid_t daemon)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != daemon)
        ::_exit(0);
    if (control > 0)
        ::close_range(0, unsigned(control) - 1, 0);
    ::close_range(unsigned(control) + 1, ~0U, 0);
    struct sigaction reaped {};
    reaped.sa_handler = SIG_IGN;
    ::sigaction(SIGCHLD, &reaped, nullptr);
    // The daemon's threads leave stopping signals to one of them; here they
    // end the process, as they end the holders.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (;;) {
        unsigned sequence = 0;
        const ssize_t got = ::recv(control, &sequence, sizeof(sequence), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != ssize_t(sizeof(sequence)))
            ::_exit(0);
        Answer answer {sequence, 0};
        int pair[2] = {-1, -1};
        int pidfd = -1;
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0) {
            const pid_t holder = cloneWithPidfd(&pidfd);
            if (holder == 0) {
                ::close(control);
                ::close(pair[1]);
                runHolder(pair[0]);
            }
            if (holder > 0)
                answer.pid = holder;
            ::close(pair[0]);
        }
        const int fds[2] = {pair[1], pidfd};
        if (answer.pid == 0 || !sendDescriptors(control, fds, 2, &answer, sizeof(answer))) {
            answer.pid = 0;
            (void)!::send(control, &answer, sizeof(answer), MSG_NOSIGNAL);
        }
        for (int fd : fds) {
            if (fd >= 0)
                ::close(fd);
        }
    }
}

struct HolderProcess {
    pid_t pid = 0;
    int pidfd = -1;
    int channel = -1;
    long sent = 0;
    long reported = 0;
    std::vector<unsigned> connections;
    bool holding = false;
    Clock::time_point since;
    Clock::time_point killedAt;
    bool aborted = false;

    void note(unsigned connection)
    {
        if (connection && std::find(connections.begin(), connections.end(), connection) == connections.end())
            connections.push_back(connection);
    }
    bool ended() const
    {
        pollfd exited {pidfd, POLLIN, 0};
        return ::poll(&exited, 1, 0) == 1;
    }
    void close()
    {
        ::close(pidfd);
        ::close(channel);
    }
};

struct Waiting {
    unsigned connection = 0;
    Clock::time_point since;
    bool abortWhenLate = false;
    bool aborted = false;
};

// Lives as long as the process: the recycler thread never ends.
struct State {
    std::mutex mutex;
    int spawner = -1; // the control socket; -1 once the spawner is gone
    pid_t spawnerPid = 0;
    unsigned sequence = 0;
    std::optional<HolderProcess> current;
    std::vector<HolderProcess> ending;
    std::map<unsigned long, Waiting> waits;
    unsigned long nextWait = 0;
    bool stopping = false;
    // Failed or late answers of the spawner since it last made a holder.
    long spawnFailures = 0;
    Clock::time_point failureLogged;
};
State& state()
{
    static State* const held = new State;
    return *held;
}
std::once_flag started;

// Reads what a holder reported so far.
void readReports(HolderProcess& holder)
{
    for (;;) {
        Report report;
        const ssize_t got = ::recv(holder.channel, &report, sizeof(report), MSG_DONTWAIT);
        if (got < ssize_t(sizeof(unsigned)))
            return;
        ++holder.reported;
        for (unsigned i = 0; i < report.count && i < unsigned(reportedPerMessage); ++i)
            holder.note(report.connections[i]);
    }
}

void abortAll(const std::vector<unsigned>& connections)
{
    for (unsigned connection : connections)
        detail::abortFuseConnection(connection);
}

void noteSpawnFailure(State& held, const char* why)
{
    ++held.spawnFailures;
    const Clock::time_point now = Clock::now();
    if (held.spawnFailures == 1 || now - held.failureLogged >= std::chrono::seconds(10)) {
        held.failureLogged = now;
        char line[200];
        std::snprintf(line, sizeof(line), "%s (%ld times so far); what peers leave stays with the current holder.", why,
                      held.spawnFailures);
        log(line);
    }
}

// A new holder from the spawner, or nothing. Runs on the recycler thread only,
// without the lock: answers of earlier, late requests are dropped first.
std::optional<HolderProcess> spawnHolder(int spawner, unsigned sequence, State& held)
{
    const auto receive = [&](int flags, Answer& answer, int* fds, int* count) {
        return receiveDescriptors(spawner, &answer, sizeof(answer), fds, 2, count, flags);
    };
    for (;;) {
        Answer stale;
        int fds[2];
        int count = 0;
        if (receive(MSG_DONTWAIT, stale, fds, &count) <= 0)
            break;
        for (int i = 0; i < count; ++i)
            ::close(fds[i]);
    }
    if (::send(spawner, &sequence, sizeof(sequence), MSG_NOSIGNAL) != ssize_t(sizeof(sequence))) {
        std::lock_guard lock(held.mutex);
        noteSpawnFailure(held, "The spawner is gone");
        return std::nullopt;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(spawnerAnswerMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd answered {spawner, POLLIN, 0};
        if (left <= 0 || ::poll(&answered, 1, int(left)) == 0) {
            std::lock_guard lock(held.mutex);
            noteSpawnFailure(held, "The spawner did not answer in time");
            return std::nullopt;
        }
        Answer answer;
        int fds[2];
        int count = 0;
        const ssize_t got = receive(MSG_DONTWAIT, answer, fds, &count);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0)
            return std::nullopt;
        if (answer.sequence != sequence || answer.pid <= 0 || count != 2) {
            for (int i = 0; i < count; ++i)
                ::close(fds[i]);
            if (answer.sequence != sequence)
                continue;
            std::lock_guard lock(held.mutex);
            noteSpawnFailure(held, "Could not start a process to hold what peers leave behind");
            return std::nullopt;
        }
        // Root may queue more than the default before the holder is replaced.
        ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUFFORCE, &holderSendBuffer, sizeof(holderSendBuffer));
        HolderProcess made;
        made.pid = answer.pid;
        made.channel = fds[0];
        made.pidfd = fds[1];
        return made;
    }
}

void kill(HolderProcess& holder)
{
    ::syscall(SYS_pidfd_send_signal, holder.pidfd, SIGKILL, nullptr, 0);
    holder.killedAt = Clock::now();
}

// One round of the recycler: reads reports, lets ended holders go, aborts the
// connections of stuck ones and of late closes, and says whether the current
// holder is due to be replaced.
bool tend(State& held)
{
    const Clock::time_point now = Clock::now();
    if (held.current)
        readReports(*held.current);
    for (HolderProcess& holder : held.ending) {
        readReports(holder);
        if (!holder.aborted && now - holder.killedAt >= stuckAfter && !holder.ended()) {
            holder.aborted = true;
            abortAll(holder.connections);
            char line[160];
            std::snprintf(line, sizeof(line),
                          "A process holding what peers left behind did not end; aborted the %zu FUSE connections of its files.",
                          holder.connections.size());
            log(line);
        }
    }
    std::erase_if(held.ending, [](HolderProcess& holder) {
        if (!holder.ended())
            return false;
        holder.close();
        return true;
    });
    for (auto& [token, wait] : held.waits) {
        if (wait.abortWhenLate && !wait.aborted && now - wait.since >= stuckAfter) {
            wait.aborted = true;
            detail::abortFuseConnection(wait.connection);
            log("A close of a peer's file did not return; aborted its FUSE connection.");
        }
    }
    if (held.current && held.current->ended()) {
        // Killed by someone else: what it held is released.
        held.ending.push_back(std::move(*held.current));
        held.ending.back().killedAt = now;
        held.current.reset();
    }
    if (!held.current)
        return true;
    const HolderProcess& current = *held.current;
    const bool allSeen = current.reported >= current.sent || now - current.since >= stuckAfter;
    return current.holding && now - current.since >= holdAtMost && allSeen && held.ending.size() < maximumEnding;
}

// Makes the mount point of FUSE connections available where the system did not.
void mountFuseControl()
{
    struct statfs info {};
    constexpr long fuseControlMagic = 0x65735543;
    if (::statfs(fuseConnections, &info) == 0 && info.f_type == fuseControlMagic)
        return;
    if (::mount("fusectl", fuseConnections, "fusectl", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0 && errno != EBUSY)
        log("The FUSE control file system could not be mounted; a stuck FUSE file cannot be let go.");
}

// Forks the spawner (so its parent-death signal follows this thread, which
// never ends), then tends the holders.
void runRecycler(std::promise<void>* forked)
{
    State& held = state();
    int control[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, control) == 0) {
        const pid_t daemon = ::getpid();
        const pid_t spawner = ::fork();
        if (spawner == 0)
            runSpawner(control[1], daemon);
        ::close(control[1]);
        std::lock_guard lock(held.mutex);
        if (spawner > 0) {
            held.spawner = control[0];
            held.spawnerPid = spawner;
        } else {
            ::close(control[0]);
        }
    }
    if (held.spawner >= 0) {
        auto first = spawnHolder(held.spawner, ++held.sequence, held);
        std::lock_guard lock(held.mutex);
        held.current = std::move(first);
    }
    forked->set_value();
    for (;;) {
        std::this_thread::sleep_for(holdAtMost / 4);
        int spawner;
        unsigned sequence;
        {
            std::lock_guard lock(held.mutex);
            if (held.stopping || !tend(held) || held.spawner < 0)
                continue;
            spawner = held.spawner;
            sequence = ++held.sequence;
        }
        auto fresh = spawnHolder(spawner, sequence, held);
        if (!fresh)
            continue;
        std::lock_guard lock(held.mutex);
        if (held.stopping) {
            kill(*fresh);
            fresh->close();
            continue;
        }
        if (held.spawnFailures > 0) {
            char line[120];
            std::snprintf(line, sizeof(line), "The spawner makes holders again after %ld failed attempts.", held.spawnFailures);
            log(line);
            held.spawnFailures = 0;
        }
        if (held.current) {
            kill(*held.current);
            held.ending.push_back(std::move(*held.current));
        }
        held.current = std::move(fresh);
    }
}

void start()
{
    // Descriptors a peer passes take room in the table until they are handed
    // on: the most the kernel lets this process have, so a full table never
    // makes it drop one (which would release it on the receiving thread).
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (::geteuid() == 0)
        mountFuseControl();
    std::promise<void> forked;
    std::thread(runRecycler, &forked).detach();
    forked.get_future().wait();
}

// Hands `fds` to the current holder in one message.
bool hand(const int* fds, size_t count)
{
    State& held = state();
    std::lock_guard lock(held.mutex);
    if (!held.current || held.stopping)
        return false;
    HolderProcess& holder = *held.current;
    for (size_t i = 0; i < count; ++i)
        holder.note(connectionOf(fds[i]));
    const char byte = 0;
    if (!sendDescriptors(holder.channel, fds, count, &byte, 1))
        return false;
    ++holder.sent;
    if (!holder.holding) {
        holder.holding = true;
        holder.since = Clock::now();
    }
    return true;
}

void prepare(int fd)
{
    disarm(fd);
    if (socketOption(fd, SO_DOMAIN) == AF_UNIX)
        ::shutdown(fd, SHUT_RDWR);
}

} // namespace

void startCloser()
{
    std::call_once(started, start);
}

void disarm(int fd)
{
    const linger abortive {1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
}

void retire(int fd)
{
    if (fd >= 0)
        retire(std::vector<int> {fd});
}

void retire(const std::vector<int>& fds)
{
    try {
        startCloser();
    } catch (...) {
        // No holder could start: the closes below are then the last ones.
    }
    for (int fd : fds)
        prepare(fd);
    for (size_t first = 0; first < fds.size(); first += descriptorsPerMessage)
        hand(fds.data() + first, std::min<size_t>(descriptorsPerMessage, fds.size() - first));
    for (int fd : fds) {
        const WatchedWait closing(fd, true);
        ::close(fd);
    }
}

bool isFileOrBlockDevice(int fd)
{
    struct statx info {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE, &info) != 0 || !(info.stx_mask & STATX_TYPE))
        return false;
    return S_ISREG(info.stx_mode) || S_ISBLK(info.stx_mode);
}

unsigned fuseConnection(int fd)
{
    return connectionOf(fd);
}

WatchedWait::WatchedWait(int fd, bool abortWhenLate)
{
    m_connection = connectionOf(fd);
    if (!m_connection)
        return;
    State& held = state();
    std::lock_guard lock(held.mutex);
    m_token = ++held.nextWait;
    held.waits[m_token] = {m_connection, Clock::now(), abortWhenLate};
    if (held.stopping)
        detail::abortFuseConnection(m_connection);
}

WatchedWait::~WatchedWait()
{
    if (!m_connection)
        return;
    State& held = state();
    std::lock_guard lock(held.mutex);
    held.waits.erase(m_token);
}

void shutDown()
{
    State& held = state();
    std::lock_guard lock(held.mutex);
    held.stopping = true;
    std::vector<HolderProcess*> holders;
    if (held.current)
        holders.push_back(&*held.current);
    for (HolderProcess& holder : held.ending)
        holders.push_back(&holder);
    // A holder reports what it was given at once; a moment for the last words.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(500);
    for (HolderProcess* holder : holders) {
        readReports(*holder);
        while (holder->reported < holder->sent && Clock::now() < deadline && !holder->ended()) {
            pollfd report {holder->channel, POLLIN, 0};
            ::poll(&report, 1, 20);
            readReports(*holder);
        }
    }
    for (HolderProcess* holder : holders) {
        abortAll(holder->connections);
        kill(*holder);
    }
    for (const auto& [token, wait] : held.waits)
        detail::abortFuseConnection(wait.connection);
    if (held.spawnerPid > 0)
        ::kill(held.spawnerPid, SIGKILL);
}

namespace detail {

int holder()
{
    State& held = state();
    std::lock_guard lock(held.mutex);
    return held.current ? held.current->pid : 0;
}

bool abortFuseConnection(unsigned connection)
{
    if (connection == 0)
        return false;
    char path[96];
    std::snprintf(path, sizeof(path), "%s/%u/abort", fuseConnections, connection);
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, "1", 1) == 1;
    ::close(fd);
    return written;
}

} // namespace detail

} // namespace sorvane::helperd::PeerDescriptors
