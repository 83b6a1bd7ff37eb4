#include "PeerDescriptors.h"

#include "Peer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <deque>
#include <set>
#include <dirent.h>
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
// How long a holder may take to answer a take before it counts as stuck in it
// (the peer is in an exec) and is replaced, so that takes queued behind that
// one go to the next holder.
constexpr auto takeStuckAfter = std::chrono::milliseconds(500);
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
enum ReportKind : unsigned { heldReport = 0, copyTaken = 1, copyKept = 2 };
struct Report {
    unsigned kind = heldReport;
    // Set when the descriptors were more than one message's budget lets a
    // holder look into: what it did not reach is held unseen.
    unsigned overBudget = 0;
    unsigned count = 0;
    unsigned connections[reportedPerMessage];
};
constexpr size_t reportHead = 3 * sizeof(unsigned);

// What the daemon asks a holder to take from a peer's table (with the peer's
// pidfd and a socket of its own for the answer); a message of one byte is
// descriptors to hold.
struct TakeRequest {
    char kind = 'T';
    int number = -1;
    unsigned long long mountId = 0;
    bool blockOnly = false;
};

// How many descriptors a holder looks at for one message it is given, Unix
// sockets' queues and the connections waiting on passed listening sockets
// included, to any depth: an account has at most its RLIMIT_NOFILE in flight.
constexpr int drainBudget = 1 << 16;

void noteConnection(unsigned connection, Report& report)
{
    for (unsigned i = 0; i < report.count; ++i) {
        if (report.connections[i] == connection)
            return;
    }
    if (report.count < unsigned(reportedPerMessage))
        report.connections[report.count++] = connection;
}

// Receives what `first` came with, to any depth and within the budget, and
// keeps every descriptor until the holder is killed.
void holdAll(const int* first, int count, Report& report)
{
    static int pending[drainBudget];
    int waiting = 0;
    int seen = 0;
    const auto push = [&](int fd) {
        if (seen >= drainBudget) {
            report.overBudget = 1;
            return;
        }
        ++seen;
        pending[waiting++] = fd;
    };
    for (int i = 0; i < count; ++i)
        push(first[i]);
    // A queue holds at most the sender's buffer: a few reads of this size.
    static char bytes[256 * 1024];
    while (waiting > 0) {
        const int fd = pending[--waiting];
        if (const unsigned connection = connectionOf(fd)) {
            noteConnection(connection, report);
            continue;
        }
        const int domain = socketOption(fd, SO_DOMAIN);
        if (domain < 0)
            continue;
        const linger abortive {1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof(abortive));
        if (domain != AF_UNIX)
            continue;
        // Nobody can queue anything more on it, nor connect to it.
        ::shutdown(fd, SHUT_RDWR);
        if (socketOption(fd, SO_ACCEPTCONN) == 1) {
            // The sender's copy may block: accepting here must not.
            ::fcntl(fd, F_SETFL, O_NONBLOCK);
            for (int accepted; seen < drainBudget && (accepted = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
                push(accepted);
            if (seen >= drainBudget)
                report.overBudget = 1;
            continue;
        }
        int fds[descriptorsPerMessage];
        // The budget counts messages too: a queue of empty ones ends it as well.
        for (;; ++seen) {
            if (seen >= drainBudget) {
                report.overBudget = 1;
                break;
            }
            int received = 0;
            const ssize_t got = receiveDescriptors(fd, bytes, sizeof(bytes), fds, descriptorsPerMessage, &received, MSG_DONTWAIT);
            for (int i = 0; i < received; ++i)
                push(fds[i]);
            if (got <= 0)
                break;
        }
    }
}

void holdOne(int fd, Report& report)
{
    holdAll(&fd, 1, report);
}

// Takes the named descriptor from the peer's table; hands the copy back on
// `channel` only when it is what the daemon checked, and otherwise holds it
// like anything else a peer left. The take waits while the peer is in an exec:
// on this holder alone, which is then replaced as one holding something.
void takeNamed(int channel, int pidfd, const TakeRequest& asked)
{
    const int copy = int(::syscall(SYS_pidfd_getfd, pidfd, asked.number, 0));
    ::close(pidfd);
    Report report;
    report.kind = copyKept;
    bool fits = false;
    if (copy >= 0) {
        struct statx info {};
        constexpr unsigned wanted = STATX_TYPE | STATX_MNT_ID;
        if (::statx(copy, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, wanted, &info) == 0 && (info.stx_mask & wanted) == wanted &&
            info.stx_mnt_id == asked.mountId) {
            if (S_ISREG(info.stx_mode))
                fits = !asked.blockOnly;
            else if (S_ISBLK(info.stx_mode))
                fits = !isServedBlockDevice(info.stx_rdev_major, info.stx_rdev_minor);
        }
        if (!fits)
            holdOne(copy, report);
    }
    if (fits) {
        report.kind = copyTaken;
        if (!sendDescriptors(channel, &copy, 1, &report, reportHead))
            report.kind = copyKept;
        // A local disk's file: its close waits on no one.
        ::close(copy);
        if (report.kind == copyTaken)
            return;
    }
    (void)!::send(channel, &report, reportHead + sizeof(unsigned) * report.count, MSG_NOSIGNAL);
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
        TakeRequest asked;
        int fds[descriptorsPerMessage];
        int count = 0;
        const ssize_t got = receiveDescriptors(channel, &asked, sizeof(asked), fds, descriptorsPerMessage, &count, 0);
        if (got <= 0 && count == 0) {
            if (got < 0 && errno == EINTR)
                continue;
            // The daemon is gone: wait to be killed with it.
            for (;;)
                ::pause();
        }
        if (got == ssize_t(sizeof(asked)) && asked.kind == 'T' && count == 2) {
            takeNamed(fds[1], fds[0], asked);
            ::close(fds[1]);
            continue;
        }
        Report report;
        holdAll(fds, count, report);
        (void)!::send(channel, &report, reportHead + sizeof(unsigned) * report.count, MSG_NOSIGNAL);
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

// A FUSE connection a release may wait on, with the account that sent what
// may wait on it.
struct Candidate {
    unsigned connection = 0;
    uid_t sender = uid_t(-1);
    bool operator==(const Candidate&) const = default;
};

void addCandidate(std::vector<Candidate>& candidates, Candidate one)
{
    if (one.connection && std::find(candidates.begin(), candidates.end(), one) == candidates.end())
        candidates.push_back(one);
}

// Aborts those of `candidates` the sending account could have mounted itself
// and on which a request waits; how many.
size_t abortOwned(const std::vector<Candidate>& candidates)
{
    size_t aborted = 0;
    for (const Candidate& one : candidates) {
        if (detail::fuseConnectionOwner(one.connection) == one.sender && detail::fuseRequestsWaiting(one.connection) > 0 &&
            detail::abortFuseConnection(one.connection))
            ++aborted;
    }
    return aborted;
}

// An account's FUSE connection as it stood when a process of the daemon began
// to wait: its control folder's inode tells it from a later mount given the
// same number.
struct Owned {
    Candidate candidate;
    ino_t folder = 0;
};

// Every FUSE connection `accounts` own now, in whatever namespace they mounted
// it: a file of a stacking file system (an overlay in an account's own
// namespace) names none of the connections its release may wait on, and its
// sender may have left the namespace, or unmounted the layers, by the time it
// is released. Taken when the wait begins: a file system mounted after that
// holds nothing the wait is on, and is never aborted for it.
std::vector<Owned> accountsConnections(const std::vector<uid_t>& accounts)
{
    std::vector<Owned> found;
    if (accounts.empty())
        return found;
    DIR* folder = ::opendir(fuseConnections);
    if (!folder)
        return found;
    // One entry for each FUSE file system there is; a bound all the same.
    int looked = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (++looked > (1 << 20))
            break;
        char* end = nullptr;
        const unsigned long connection = std::strtoul(entry->d_name, &end, 10);
        if (!end || *end != '\0' || connection == 0 || connection > ~0U)
            continue;
        // Root's file systems are the system's: a root client's stuck close
        // aborts only the connection it sent, never every one root owns.
        struct stat info {};
        if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_uid != 0 &&
            std::find(accounts.begin(), accounts.end(), info.st_uid) != accounts.end())
            found.push_back({{unsigned(connection), info.st_uid}, info.st_ino});
    }
    ::closedir(folder);
    return found;
}

// Aborts what `candidates` and those of `owned` that are still the same
// connections hold that their senders own with a request waiting; how many.
size_t abortOwned(const std::vector<Candidate>& candidates, const std::vector<Owned>& owned)
{
    std::vector<Candidate> still;
    for (const Owned& one : owned) {
        char path[96];
        std::snprintf(path, sizeof(path), "%s/%u", fuseConnections, one.candidate.connection);
        struct stat info {};
        if (::stat(path, &info) == 0 && info.st_ino == one.folder)
            still.push_back(one.candidate);
    }
    return abortOwned(candidates) + abortOwned(still);
}

void addAccount(std::vector<uid_t>& accounts, uid_t account)
{
    if (account != uid_t(-1) && std::find(accounts.begin(), accounts.end(), account) == accounts.end())
        accounts.push_back(account);
}

struct HolderProcess {
    pid_t pid = 0;
    int pidfd = -1;
    int channel = -1;
    long sent = 0;
    long reported = 0;
    std::vector<Candidate> connections;
    // Every account that sent it something, and their connections when it
    // was killed.
    std::vector<uid_t> accounts;
    std::vector<Owned> owned;
    // The account of each message sent and not yet reported, in order.
    std::deque<uid_t> senders;
    // It holds something whose release no abort the daemon may make can
    // end (another account's FUSE file, or more than a holder looks into):
    // it is kept alive rather than killed. Root's own file systems are the
    // system's, as every process's closes there wait on their servers: no
    // reason to keep one.
    bool keep = false;
    bool holding = false;
    // When each take sent to it and not yet answered was sent, and the one
    // it was found stuck in.
    std::multiset<Clock::time_point> takes;
    std::optional<Clock::time_point> stuckTake;
    Clock::time_point since;
    Clock::time_point killedAt;
    bool aborted = false;

    void note(unsigned connection, uid_t sender)
    {
        if (!connection)
            return;
        addCandidate(connections, {connection, sender});
        // A file of someone else's file system: aborting it is never the
        // daemon's to do.
        const auto owner = detail::fuseConnectionOwner(connection);
        if (owner != sender && owner != uid_t(0))
            keep = true;
    }
    void noteSender(const Sender& sender, const int* fds, size_t count)
    {
        senders.push_back(sender.uid);
        addAccount(accounts, sender.uid);
        for (size_t i = 0; i < count; ++i)
            note(connectionOf(fds[i]), sender.uid);
        for (unsigned connection : sender.ownConnections)
            addCandidate(connections, {connection, sender.uid});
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
    std::vector<Candidate> candidates;
    // The sender's connections when the close began.
    std::vector<Owned> owned;
    Clock::time_point since;
    bool aborted = false;
};

// How many holders that hold what no abort may release are kept alive at once;
// with that many, the current holder keeps what comes next.
constexpr size_t maximumKept = 2;

// Lives as long as the process: the recycler thread never ends.
struct State {
    std::mutex mutex;
    int spawner = -1; // the control socket; -1 once the spawner is gone
    pid_t spawnerPid = 0;
    unsigned sequence = 0;
    std::optional<HolderProcess> current;
    std::vector<HolderProcess> ending;
    std::vector<HolderProcess> kept;
    std::map<unsigned long, Waiting> waits;
    unsigned long nextWait = 0;
    bool stopping = false;
    // Failed or late answers of the spawner since it last made a holder.
    long spawnFailures = 0;
    Clock::time_point failureLogged;

    std::vector<HolderProcess*> all()
    {
        std::vector<HolderProcess*> holders;
        if (current)
            holders.push_back(&*current);
        for (std::vector<HolderProcess>* list : {&ending, &kept}) {
            for (HolderProcess& holder : *list)
                holders.push_back(&holder);
        }
        return holders;
    }
};
State& state()
{
    static State* const held = new State;
    return *held;
}
std::once_flag started;

// One report of `holder`, waiting up to `waitMs`; a copy it took goes to
// `taken` (closed when nobody asks: a late answer). Whether one was read.
bool readReport(HolderProcess& holder, int waitMs, Report& report, int* taken = nullptr)
{
    if (waitMs > 0) {
        pollfd ready {holder.channel, POLLIN, 0};
        if (::poll(&ready, 1, waitMs) != 1)
            return false;
    }
    int fds[1];
    int count = 0;
    const ssize_t got = receiveDescriptors(holder.channel, &report, sizeof(report), fds, 1, &count, MSG_DONTWAIT);
    if (count == 1) {
        if (taken && report.kind == copyTaken)
            *taken = fds[0];
        else
            ::close(fds[0]);
    }
    if (got < ssize_t(reportHead))
        return false;
    ++holder.reported;
    uid_t sender = uid_t(-1);
    if (!holder.senders.empty()) {
        sender = holder.senders.front();
        holder.senders.pop_front();
    }
    for (unsigned i = 0; i < report.count && i < unsigned(reportedPerMessage); ++i)
        holder.note(report.connections[i], sender);
    if (report.overBudget)
        holder.keep = true;
    return true;
}

// Reads what a holder reported so far.
void readReports(HolderProcess& holder)
{
    Report report;
    while (readReport(holder, 0, report)) {
    }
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

// Whatever ends a holder: from then on it waits only on what its senders
// owned by then.
void noteEnding(HolderProcess& holder, Clock::time_point at)
{
    holder.killedAt = at;
    holder.owned = accountsConnections(holder.accounts);
}

void kill(HolderProcess& holder)
{
    ::syscall(SYS_pidfd_send_signal, holder.pidfd, SIGKILL, nullptr, 0);
    noteEnding(holder, Clock::now());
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
        if (now - holder.killedAt >= stuckAfter && !holder.ended()) {
            const size_t aborted = abortOwned(holder.connections, holder.owned);
            if (!holder.aborted && aborted > 0) {
                holder.aborted = true;
                char line[200];
                std::snprintf(line, sizeof(line),
                              "A process holding what peers left behind did not end; aborted %zu FUSE connections its "
                              "senders own with requests waiting.",
                              aborted);
                log(line);
            }
        }
    }
    for (std::vector<HolderProcess>* list : {&held.ending, &held.kept}) {
        std::erase_if(*list, [](HolderProcess& holder) {
            if (!holder.ended())
                return false;
            holder.close();
            return true;
        });
    }
    for (auto& [token, wait] : held.waits) {
        if (now - wait.since >= stuckAfter) {
            const size_t aborted = abortOwned(wait.candidates, wait.owned);
            if (!wait.aborted && aborted > 0) {
                wait.aborted = true;
                log("A close of a peer's file did not return; aborted the FUSE connection its sender owns.");
            }
        }
    }
    if (held.current && held.current->ended()) {
        // Killed by someone else: what it held is released.
        held.ending.push_back(std::move(*held.current));
        noteEnding(held.ending.back(), now);
        held.current.reset();
    }
    if (!held.current)
        return true;
    HolderProcess& current = *held.current;
    // Not while it answers a take; one it does not answer leaves it holding
    // whatever it is stuck on, and what it was given after it unseen.
    const bool takeStuck = !current.takes.empty() && now - *current.takes.begin() >= takeStuckAfter;
    if (!current.takes.empty() && !takeStuck)
        return false;
    if (takeStuck) {
        current.stuckTake = *current.takes.begin();
        if (!current.holding) {
            current.holding = true;
            current.since = now - holdAtMost;
        }
    }
    const bool allSeen = takeStuck || current.reported >= current.sent || now - current.since >= stuckAfter;
    const bool room = current.keep ? held.kept.size() < maximumKept : held.ending.size() < maximumEnding;
    return current.holding && now - current.since >= holdAtMost && allSeen && room;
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
        if (held.current && held.current->keep) {
            held.kept.push_back(std::move(*held.current));
        } else if (held.current) {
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
bool hand(const int* fds, size_t count, const Sender& sender)
{
    State& held = state();
    std::lock_guard lock(held.mutex);
    if (!held.current || held.stopping)
        return false;
    HolderProcess& holder = *held.current;
    const char byte = 0;
    if (!sendDescriptors(holder.channel, fds, count, &byte, 1))
        return false;
    holder.noteSender(sender, fds, count);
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

void retire(int fd, const Sender& sender)
{
    if (fd >= 0)
        retire(std::vector<int> {fd}, sender);
}

void retire(const std::vector<int>& fds, const Sender& sender)
{
    try {
        startCloser();
    } catch (...) {
        // No holder could start: the closes below are then the last ones.
    }
    for (int fd : fds)
        prepare(fd);
    for (size_t first = 0; first < fds.size(); first += descriptorsPerMessage)
        hand(fds.data() + first, std::min<size_t>(descriptorsPerMessage, fds.size() - first), sender);
    for (int fd : fds) {
        const WatchedWait closing(fd, sender);
        ::close(fd);
    }
}

int takeFrom(int pidfd, int number, unsigned long long mountId, bool blockOnly, uid_t owner)
{
    try {
        startCloser();
    } catch (...) {
        return -1;
    }
    State& held = state();
    TakeRequest request;
    request.number = number;
    request.mountId = mountId;
    request.blockOnly = blockOnly;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(spawnerAnswerMs);
    pid_t tried = 0;
    while (Clock::now() < deadline) {
        // The answer comes on a socket of this request's own, waited on
        // without the lock: a take waits while the peer is in an exec, and
        // nothing else may wait behind it.
        int answer[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, answer) != 0)
            return -1;
        pid_t asked = 0;
        Clock::time_point sent;
        {
            std::lock_guard lock(held.mutex);
            if (!held.current || held.stopping) {
                ::close(answer[0]);
                ::close(answer[1]);
                return -1;
            }
            HolderProcess& holder = *held.current;
            const int fds[2] = {pidfd, answer[1]};
            // A holder this take waited behind is being replaced: the next one.
            if (holder.pid != tried && sendDescriptors(holder.channel, fds, 2, &request, sizeof(request))) {
                addAccount(holder.accounts, owner);
                asked = holder.pid;
                sent = Clock::now();
                holder.takes.insert(sent);
            }
        }
        ::close(answer[1]);
        if (!asked) {
            ::close(answer[0]);
            std::this_thread::sleep_for(holdAtMost / 4);
            continue;
        }
        Report report;
        int taken = -1;
        bool answered = false;
        for (Clock::time_point now; !answered && (now = Clock::now()) < deadline;) {
            pollfd ready {answer[0], POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
            if (::poll(&ready, 1, int(std::max<long long>(1, left))) != 1)
                continue;
            int fds[1];
            int count = 0;
            const ssize_t got = receiveDescriptors(answer[0], &report, sizeof(report), fds, 1, &count, MSG_DONTWAIT);
            if (count == 1) {
                if (taken >= 0)
                    ::close(taken);
                taken = fds[0];
            }
            answered = got >= ssize_t(reportHead);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                break;
        }
        ::close(answer[0]);
        const bool copied = answered && report.kind == copyTaken;
        if (taken >= 0 && !copied) {
            // A local disk's file, checked by the holder: its close waits on no one.
            ::close(taken);
            taken = -1;
        }
        std::lock_guard lock(held.mutex);
        // Unanswered: this take was the one its holder was stuck in, or it
        // waited behind that one.
        bool stuck = false;
        for (HolderProcess* holder : held.all()) {
            if (holder->pid != asked)
                continue;
            stuck = holder->stuckTake == sent;
            if (const auto one = holder->takes.find(sent); one != holder->takes.end())
                holder->takes.erase(one);
            for (unsigned i = 0; answered && i < report.count && i < unsigned(reportedPerMessage); ++i)
                holder->note(report.connections[i], owner);
            // It holds what it took, or is stuck taking it: replaced as one
            // that holds something.
            if (!copied && (answered || stuck) && !holder->holding) {
                holder->holding = true;
                holder->since = Clock::now();
            }
        }
        if (answered || stuck)
            return taken;
        // Never begun: queued behind another's take that did not end.
        tried = asked;
    }
    return -1;
}

bool isServedBlockDevice(unsigned major, unsigned minor)
{
    constexpr unsigned loopMajor = 7;
    constexpr unsigned networkMajor = 43;
    if (major == loopMajor || major == networkMajor)
        return true;
    // Partitions of any disk share one major: the device's place in sysfs
    // tells whose it is ("…/block/loop0/loop0p1").
    char path[64] = "/sys/dev/block/";
    size_t at = std::strlen(path);
    const unsigned parts[2] = {major, minor};
    for (int part = 0; part < 2; ++part) {
        char digits[12];
        int count = 0;
        unsigned value = parts[part];
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (count > 0)
            path[at++] = digits[--count];
        path[at++] = part == 0 ? ':' : '\0';
    }
    char target[512];
    const ssize_t length = ::readlink(path, target, sizeof(target) - 1);
    if (length <= 0)
        return true;
    target[length] = '\0';
    return std::strstr(target, "/block/loop") != nullptr || std::strstr(target, "/block/nbd") != nullptr;
}

unsigned fuseConnection(int fd)
{
    return connectionOf(fd);
}

WatchedWait::WatchedWait(int fd, const Sender& sender)
{
    Waiting waiting;
    addCandidate(waiting.candidates, {connectionOf(fd), sender.uid});
    for (unsigned connection : sender.ownConnections)
        addCandidate(waiting.candidates, {connection, sender.uid});
    if (sender.uid != uid_t(-1))
        waiting.owned = accountsConnections({sender.uid});
    if (waiting.candidates.empty() && waiting.owned.empty())
        return;
    State& held = state();
    std::lock_guard lock(held.mutex);
    m_token = ++held.nextWait;
    waiting.since = Clock::now();
    if (held.stopping)
        abortOwned(waiting.candidates, waiting.owned);
    held.waits[m_token] = std::move(waiting);
}

WatchedWait::~WatchedWait()
{
    if (!m_token)
        return;
    State& held = state();
    std::lock_guard lock(held.mutex);
    held.waits.erase(m_token);
}

Sender Sender::learn(const Peer& peer)
{
    Sender sender;
    sender.uid = peer.uid();
    // Fields: id parent major:minor root mount-point options [tags] - type source options.
    peer.eachMount([&](QByteArrayView line) {
        const QByteArray text = line.first(std::min<qsizetype>(line.size(), 64)).toByteArray();
        unsigned major = 0;
        unsigned minor = 0;
        if (std::sscanf(text.constData(), "%*u %*u %u:%u", &major, &minor) != 2 || major != 0)
            return true;
        const qsizetype separator = line.indexOf(QByteArrayView(" - "));
        if (separator < 0 || !line.sliced(separator + 3).startsWith(QByteArrayView("fuse")))
            return true;
        if (detail::fuseConnectionOwner(minor) == sender.uid &&
            std::find(sender.ownConnections.begin(), sender.ownConnections.end(), minor) == sender.ownConnections.end())
            sender.ownConnections.push_back(minor);
        return true;
    });
    return sender;
}

void shutDown()
{
    State& held = state();
    std::lock_guard lock(held.mutex);
    held.stopping = true;
    const std::vector<HolderProcess*> holders = held.all();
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
    for (HolderProcess* holder : holders)
        kill(*holder);
    if (held.spawnerPid > 0)
        ::kill(held.spawnerPid, SIGKILL);
    // What the killed holders and this daemon's closes now wait on: the
    // connections their senders own are aborted as their requests wait.
    const Clock::time_point ending = Clock::now() + stuckAfter;
    for (;;) {
        bool waiting = !held.waits.empty();
        for (HolderProcess* holder : holders) {
            if (!holder->ended()) {
                waiting = true;
                abortOwned(holder->connections, holder->owned);
            }
        }
        for (const auto& [token, wait] : held.waits)
            abortOwned(wait.candidates, wait.owned);
        if (!waiting || Clock::now() >= ending)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

namespace detail {

int holder()
{
    State& held = state();
    std::lock_guard lock(held.mutex);
    return held.current ? held.current->pid : 0;
}

std::optional<uid_t> fuseConnectionOwner(unsigned connection)
{
    char path[96];
    std::snprintf(path, sizeof(path), "%s/%u", fuseConnections, connection);
    struct stat info {};
    if (connection == 0 || ::stat(path, &info) != 0)
        return std::nullopt;
    return info.st_uid;
}

long fuseRequestsWaiting(unsigned connection)
{
    char path[96];
    std::snprintf(path, sizeof(path), "%s/%u/waiting", fuseConnections, connection);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[32] {};
    const ssize_t got = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    return got > 0 ? std::strtol(text, nullptr, 10) : 0;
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
