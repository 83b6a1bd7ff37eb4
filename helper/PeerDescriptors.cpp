#include "PeerDescriptors.h"
#include "DaemonLog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <deque>
#include <limits>
#include <set>
#include <future>
#include <linux/sched.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <linux/sockios.h>
#include <unistd.h>

namespace sorvane::helperd::PeerDescriptors {

namespace {

using Clock = std::chrono::steady_clock;

// How long a holder keeps what it was given before it is replaced; how long a
// holder that has not reported all it was given may wait for that; how many
// killed holders may be waiting to end; and how long the spawner may take to
// answer.
constexpr auto holdAtMost = std::chrono::milliseconds(200);
constexpr auto stuckAfter = std::chrono::seconds(2);
// At a stop, how long a holder's close of one connection's files may last
// before that connection is aborted.
constexpr auto stopGrace = std::chrono::seconds(1);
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
// How long a take waits at most on its holder's answer before it looks again
// at whether that holder has been replaced.
constexpr int takeLookMs = 20;

using FuseConnections::Candidate;

void log(const char* text)
{
    DaemonLog::line(text);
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
// A holder answers a take's request first with takeBegun, once it starts on it.
// Told to end, it says before the files of each FUSE connection which one it
// closes now (closing, 0 for the rest, which names none).
enum ReportKind : unsigned { heldReport = 0, copyTaken = 1, copyKept = 2, takeBegun = 3, closing = 4 };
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
// pidfd and a socket of its own for the answer), or, as 'R', to receive off a
// connection's queue (with that connection): the `number` bytes that
// descriptors come with, holding those descriptors. A message of one byte is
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
        if (const unsigned connection = FuseConnections::of(fd)) {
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
    // Told first, so that a take queued behind another is known as never begun.
    Report begun;
    begun.kind = takeBegun;
    (void)!::send(channel, &begun, reportHead, MSG_NOSIGNAL);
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

// Receives off a connection the daemon serves the bytes that descriptors come
// with, so that those reach no table but this one; the daemon has read the
// bytes already (MSG_PEEK) and goes on from there once told they are taken.
void receiveCarried(int channel, int connection, const TakeRequest& asked)
{
    Report begun;
    begun.kind = takeBegun;
    (void)!::send(channel, &begun, reportHead, MSG_NOSIGNAL);
    static char bytes[128 * 1024];
    Report report;
    report.kind = copyKept;
    if (asked.number > 0 && size_t(asked.number) <= sizeof(bytes)) {
        int fds[descriptorsPerMessage];
        int count = 0;
        const ssize_t got = receiveDescriptors(connection, bytes, size_t(asked.number), fds, descriptorsPerMessage, &count, MSG_DONTWAIT);
        holdAll(fds, count, report);
        if (got == asked.number)
            report.kind = copyTaken;
    }
    // The daemon holds the connection until this answer: not its last close.
    ::close(connection);
    (void)!::send(channel, &report, reportHead + sizeof(unsigned) * report.count, MSG_NOSIGNAL);
}

// The holder's end, on SIGUSR1 (the daemon's word): it closes what it holds
// one FUSE connection at a time, saying first which one on its channel, so
// that the daemon knows what a close that does not return waits on; then,
// saying so, the rest, which names no connection; and exits.
int holderChannel = -1;
// A take runs in a child sharing the holder's table (what it takes stays
// there), so that a take waiting on a peer's exec, which only SIGKILL ends,
// never keeps the holder from ending in that order: the child is killed
// first, and its end closes nothing of the shared table.
pid_t takeChild = 0;

void waitForTake(bool kill)
{
    if (takeChild <= 0)
        return;
    if (kill)
        ::kill(takeChild, SIGKILL);
    while (::waitpid(takeChild, nullptr, 0) < 0 && errno == EINTR) {
    }
    takeChild = 0;
}

void sayClosing(unsigned connection)
{
    Report report;
    report.kind = closing;
    report.count = 1;
    report.connections[0] = connection;
    (void)!::send(holderChannel, &report, reportHead + sizeof(unsigned), MSG_NOSIGNAL);
}

// Closes the files of the first FUSE connection found in the table, said
// first; whether there was one.
bool closeOneConnection()
{
    const int folder = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    unsigned current = 0;
    alignas(8) char buffer[4096];
    for (ssize_t got; (got = ::getdents64(folder, buffer, sizeof(buffer))) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            int fd = 0;
            const char* digit = entry->d_name;
            for (; *digit >= '0' && *digit <= '9' && fd < (1 << 24); ++digit)
                fd = fd * 10 + (*digit - '0');
            if (*digit != '\0' || digit == entry->d_name || fd == folder || fd == holderChannel)
                continue;
            const unsigned connection = FuseConnections::of(fd);
            if (connection == 0 || (current != 0 && connection != current))
                continue;
            if (current == 0) {
                current = connection;
                sayClosing(current);
            }
            ::close(fd);
        }
    }
    ::close(folder);
    return current != 0;
}

[[noreturn]] void finishHolder(int)
{
    waitForTake(true);
    while (closeOneConnection()) {
    }
    sayClosing(0);
    if (holderChannel > 0)
        ::close_range(0, unsigned(holderChannel) - 1, 0);
    ::close_range(unsigned(holderChannel) + 1, ~0U, 0);
    ::_exit(0);
}

[[noreturn]] void runHolder(int channel)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::prctl(PR_SET_NAME, "descriptor-hold");
    holderChannel = channel;
    struct sigaction ending {};
    ending.sa_handler = finishHolder;
    sigfillset(&ending.sa_mask);
    ::sigaction(SIGUSR1, &ending, nullptr);
    // Its take children are waited for.
    struct sigaction children {};
    children.sa_handler = SIG_DFL;
    ::sigaction(SIGCHLD, &children, nullptr);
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
            // One take at a time, as the daemon queues them.
            waitForTake(false);
            // Its end waits until the child is known, to kill it first.
            sigset_t ending;
            sigemptyset(&ending);
            sigaddset(&ending, SIGUSR1);
            ::sigprocmask(SIG_BLOCK, &ending, nullptr);
            clone_args args {};
            args.flags = CLONE_FILES;
            args.exit_signal = SIGCHLD;
            const pid_t child = pid_t(::syscall(SYS_clone3, &args, sizeof(args)));
            if (child == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                takeNamed(fds[1], fds[0], asked);
                ::close(fds[1]);
                ::_exit(0);
            }
            if (child > 0)
                takeChild = child;
            ::sigprocmask(SIG_UNBLOCK, &ending, nullptr);
            // The child closes both in the shared table.
            if (child > 0)
                continue;
            takeNamed(fds[1], fds[0], asked);
            ::close(fds[1]);
            continue;
        }
        if (got == ssize_t(sizeof(asked)) && asked.kind == 'R' && count == 2) {
            receiveCarried(fds[1], fds[0], asked);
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
    // Every account that sent it something.
    std::vector<uid_t> accounts;
    // Once told to end: its end, watched from where the connection table
    // stood then, and the connection it said it closes files of (0: the rest).
    FuseConnections::Wait end;
    std::optional<unsigned> closingNow;
    Clock::time_point closingSince;
    size_t steps = 0;
    // Killed, as it did not begin to end when told.
    bool killed = false;
    // The account of each message sent and not yet reported, in order.
    std::deque<uid_t> senders;
    // It holds more than a holder looks into, whose release no abort the
    // daemon may make can end: it is kept alive rather than ended. A FUSE
    // file of anyone's is no reason: a holder says which connection it closes
    // files of as it ends, and one that does not answer root is aborted.
    bool keep = false;
    bool holding = false;
    // When each take sent to it and not yet answered was sent.
    std::multiset<Clock::time_point> takes;
    Clock::time_point since;
    Clock::time_point killedAt;

    void note(unsigned connection, uid_t sender)
    {
        if (!connection)
            return;
        FuseConnections::add(connections, {connection, sender});
        end.add({connection, sender});
    }
    // It said it closes the files of `connection` now.
    void closes(unsigned connection)
    {
        closingNow = connection;
        closingSince = Clock::now();
        ++steps;
        end.step(connection, closingSince);
    }
    void noteSender(const Sender& sender, const int* fds, size_t count)
    {
        senders.push_back(sender.uid);
        addAccount(accounts, sender.uid);
        for (size_t i = 0; i < count; ++i)
            note(FuseConnections::of(fds[i]), sender.uid);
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
    if (report.kind == closing) {
        holder.closes(report.count >= 1 ? report.connections[0] : 0);
        return true;
    }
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

// Tells a holder to end (it closes what it holds as finishHolder says).
void end(HolderProcess& holder)
{
    ::syscall(SYS_pidfd_send_signal, holder.pidfd, SIGUSR1, nullptr, 0);
    holder.killedAt = Clock::now();
}

void kill(HolderProcess& holder)
{
    ::syscall(SYS_pidfd_send_signal, holder.pidfd, SIGKILL, nullptr, 0);
    holder.killed = true;
}

// A holder told to end that has not begun to within this (it is stopped, or
// in a take whose peer is in an exec, which no signal but SIGKILL ends) is
// killed: its closes then run in no order it says, and only what its senders
// own is aborted for them.
constexpr auto beginEndingWithin = std::chrono::milliseconds(500);

void killIfNotEnding(HolderProcess& holder, Clock::time_point now)
{
    if (!holder.killed && !holder.closingNow && now - holder.killedAt >= beginEndingWithin)
        kill(holder);
}

// A holder's end, watched from `mark`: at first on what its senders own,
// then on what it says it closes.
void watch(HolderProcess& holder, const FuseConnections::Mark& mark)
{
    holder.end = FuseConnections::Wait(FuseConnections::Waiter::holder, holder.connections, holder.accounts, mark, holder.killedAt);
    if (holder.closingNow)
        holder.end.step(*holder.closingNow, holder.closingSince);
}

// Every ending holder is watched, from where the connection table stood once
// it was told to end: it waits only on what it says it closes, or on what its
// senders owned by then. The table's head is read without the lock.
void watchEndings(State& held)
{
    std::vector<pid_t> unwatched;
    {
        std::lock_guard lock(held.mutex);
        for (const HolderProcess& holder : held.ending) {
            if (!holder.end.active())
                unwatched.push_back(holder.pid);
        }
    }
    if (unwatched.empty())
        return;
    const FuseConnections::Mark mark = FuseConnections::mark();
    std::lock_guard lock(held.mutex);
    for (HolderProcess& holder : held.ending) {
        if (!holder.end.active() && std::find(unwatched.begin(), unwatched.end(), holder.pid) != unwatched.end())
            watch(holder, mark);
    }
}

// One round of the recycler: reads reports, lets ended holders go, and says
// whether the current holder is due to be replaced.
bool tend(State& held)
{
    const Clock::time_point now = Clock::now();
    if (held.current)
        readReports(*held.current);
    for (HolderProcess& holder : held.ending) {
        readReports(holder);
        killIfNotEnding(holder, now);
    }
    for (std::vector<HolderProcess>* list : {&held.ending, &held.kept}) {
        std::erase_if(*list, [](HolderProcess& holder) {
            if (!holder.ended())
                return false;
            holder.close();
            return true;
        });
    }
    if (held.current && held.current->ended()) {
        // Killed by someone else: what it held is released.
        held.current->killedAt = now;
        held.ending.push_back(std::move(*held.current));
        held.current.reset();
    }
    if (!held.current)
        return true;
    HolderProcess& current = *held.current;
    // Not while it answers a take; one it does not answer in time (its peer is
    // in an exec, or it is busy with what it was given) leaves it holding
    // whatever it is on, and the takes queued behind go to the next holder.
    const bool takeStuck = !current.takes.empty() && now - *current.takes.begin() >= takeStuckAfter;
    if (!current.takes.empty() && !takeStuck)
        return false;
    if (takeStuck) {
        if (!current.holding) {
            current.holding = true;
            current.since = now - holdAtMost;
        }
    }
    const bool allSeen = takeStuck || current.reported >= current.sent || now - current.since >= stuckAfter;
    const bool room = current.keep ? held.kept.size() < maximumKept : held.ending.size() < maximumEnding;
    return current.holding && now - current.since >= holdAtMost && allSeen && room;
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
        // A holder killed in the last round is watched at once.
        watchEndings(held);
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
            end(*held.current);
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
        FuseConnections::mountControl();
    FuseConnections::start();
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

// Whether `fd` is a Unix stream connection whose queue holds nothing and that
// takes nothing more (it refuses descriptors, or was shut down before this is
// asked): its last close releases nothing a peer chose, and waits on nothing.
bool emptyConnection(int fd)
{
    if (socketOption(fd, SO_DOMAIN) != AF_UNIX || socketOption(fd, SO_TYPE) != SOCK_STREAM ||
        socketOption(fd, SO_ACCEPTCONN) != 0)
        return false;
    constexpr int passRights = 83; // SO_PASSRIGHTS, Linux 6.16
    int unread = 0;
    return socketOption(fd, passRights) == 0 || (::ioctl(fd, SIOCINQ, &unread) == 0 && unread == 0);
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
    std::vector<int> handed;
    for (int fd : fds) {
        prepare(fd);
        // A connection that holds nothing costs the holder nothing: closed here.
        if (emptyConnection(fd))
            ::close(fd);
        else
            handed.push_back(fd);
    }
    for (size_t first = 0; first < handed.size(); first += descriptorsPerMessage)
        hand(handed.data() + first, std::min<size_t>(descriptorsPerMessage, handed.size() - first), sender);
    for (int fd : handed) {
        const WatchedWait closing(fd, sender);
        ::close(fd);
    }
}

namespace {

// Sends `request` with `fd` (a peer's pidfd, or a connection) to the current
// holder and waits for its answer, as takeFrom says; `copied` tells whether
// it answered that it did what was asked.
Taken askHolder(const TakeRequest& request, int fd, uid_t owner, bool* copiedOut)
{
    Taken result;
    try {
        startCloser();
    } catch (...) {
        return result;
    }
    State& held = state();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(spawnerAnswerMs);
    std::vector<pid_t> tried;
    while (Clock::now() < deadline) {
        // The answer comes on a socket of this request's own, waited on
        // without the lock: a take waits while the peer is in an exec, and
        // nothing else may wait behind it.
        int answer[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, answer) != 0)
            return result;
        pid_t asked = 0;
        Clock::time_point sent;
        {
            std::lock_guard lock(held.mutex);
            if (!held.current || held.stopping) {
                ::close(answer[0]);
                ::close(answer[1]);
                return result;
            }
            HolderProcess& holder = *held.current;
            const int fds[2] = {fd, answer[1]};
            // A holder this take waited behind without its beginning is being
            // replaced: the next one.
            if (std::find(tried.begin(), tried.end(), holder.pid) == tried.end() &&
                sendDescriptors(holder.channel, fds, 2, &request, sizeof(request))) {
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
        bool begun = false;
        bool answered = false;
        // Its holder replaced (or gone) before it answered.
        bool replaced = false;
        while (!answered && !replaced && Clock::now() < deadline) {
            pollfd ready {answer[0], POLLIN, 0};
            if (::poll(&ready, 1, takeLookMs) == 1) {
                Report one;
                int fds[1];
                int count = 0;
                const ssize_t got = receiveDescriptors(answer[0], &one, sizeof(one), fds, 1, &count, MSG_DONTWAIT);
                if (count == 1) {
                    if (taken >= 0)
                        ::close(taken);
                    taken = fds[0];
                }
                if (got >= ssize_t(reportHead) && one.kind == takeBegun) {
                    begun = true;
                } else if (got >= ssize_t(reportHead)) {
                    report = one;
                    answered = true;
                } else if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                    replaced = true;
                }
                continue;
            }
            std::lock_guard lock(held.mutex);
            replaced = !held.current || held.current->pid != asked;
        }
        // A last word that came as the holder was replaced still counts.
        while (!answered) {
            Report one;
            int fds[1];
            int count = 0;
            if (receiveDescriptors(answer[0], &one, sizeof(one), fds, 1, &count, MSG_DONTWAIT) < ssize_t(reportHead))
                break;
            if (count == 1) {
                if (taken >= 0)
                    ::close(taken);
                taken = fds[0];
            }
            begun = true;
            if (one.kind != takeBegun) {
                report = one;
                answered = true;
            }
        }
        ::close(answer[0]);
        const bool copied = answered && report.kind == copyTaken;
        if (taken >= 0 && !copied) {
            // A local disk's file, checked by the holder: its close waits on no one.
            ::close(taken);
            taken = -1;
        }
        {
            std::lock_guard lock(held.mutex);
            for (HolderProcess* holder : held.all()) {
                if (holder->pid != asked)
                    continue;
                if (const auto one = holder->takes.find(sent); one != holder->takes.end())
                    holder->takes.erase(one);
                for (unsigned i = 0; answered && i < report.count && i < unsigned(reportedPerMessage); ++i)
                    holder->note(report.connections[i], owner);
                // It holds what it took or received, or is stuck taking it:
                // replaced as one that holds something.
                if ((!copied || request.kind == 'R') && begun && !holder->holding) {
                    holder->holding = true;
                    holder->since = Clock::now();
                }
            }
        }
        // Begun and not finished: its peer is in an exec, which a take on the
        // next holder would wait on again.
        if (answered || begun) {
            result.fd = taken;
            result.answered = answered;
            *copiedOut = copied;
            return result;
        }
        tried.push_back(asked);
    }
    return result;
}

} // namespace

Taken takeFrom(int pidfd, int number, unsigned long long mountId, bool blockOnly, uid_t owner)
{
    TakeRequest request;
    request.number = number;
    request.mountId = mountId;
    request.blockOnly = blockOnly;
    bool copied = false;
    return askHolder(request, pidfd, owner, &copied);
}

bool takeCarried(int connection, size_t bytes, uid_t sender)
{
    if (bytes == 0 || bytes > size_t(std::numeric_limits<int>::max()))
        return false;
    TakeRequest request;
    request.kind = 'R';
    request.number = int(bytes);
    bool copied = false;
    askHolder(request, connection, sender, &copied);
    return copied;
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

namespace {

// Whether closing `fd` may release files that name no connection of their own:
// a file of a stacking file system does, and so does a Unix socket whose queue
// may still hold passed files once its last reference goes.
bool mayReleaseUnseen(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return true;
    if (S_ISFIFO(info.st_mode))
        return false;
    if (!S_ISSOCK(info.st_mode))
        return true;
    return socketOption(fd, SO_DOMAIN) == AF_UNIX && !emptyConnection(fd);
}

} // namespace

WatchedWait::WatchedWait(int fd, const Sender& sender)
{
    std::vector<Candidate> candidates;
    FuseConnections::add(candidates, {FuseConnections::of(fd), sender.uid});
    // A FUSE file waits on its own connection alone.
    const bool byAccount = sender.uid != uid_t(-1) && candidates.empty() && mayReleaseUnseen(fd);
    if (candidates.empty() && !byAccount)
        return;
    m_wait = FuseConnections::Wait(FuseConnections::Waiter::close, std::move(candidates),
                                   byAccount ? std::vector<uid_t> {sender.uid} : std::vector<uid_t> {},
                                   byAccount ? FuseConnections::mark() : FuseConnections::Mark {});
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
    const FuseConnections::Mark mark = FuseConnections::mark();
    for (HolderProcess* holder : holders) {
        if (holder->killedAt == Clock::time_point())
            end(*holder);
        if (!holder->end.active())
            watch(*holder, mark);
    }
    // What the ending holders and this daemon's closes now wait on: a
    // connection a holder has closed files of for `stopGrace` is aborted,
    // whoever owns it, and otherwise what their senders owned as their
    // requests wait. The stop goes on while they move.
    Clock::time_point moved = Clock::now();
    size_t lastSeen = 0;
    size_t lastCloses = size_t(-1);
    for (;;) {
        const Clock::time_point now = Clock::now();
        size_t seen = 0;
        for (HolderProcess* holder : holders) {
            readReports(*holder);
            killIfNotEnding(*holder, now);
            seen += holder->steps + (holder->ended() ? 1 : 0);
        }
        const size_t closes = FuseConnections::abortForEveryWait(stopGrace);
        const bool waiting =
            closes > 0 || std::any_of(holders.begin(), holders.end(), [](HolderProcess* holder) { return !holder->ended(); });
        if (!waiting)
            break;
        if (seen != lastSeen || closes < lastCloses) {
            lastSeen = seen;
            lastCloses = closes;
            moved = now;
        }
        if (now - moved >= stuckAfter + stopGrace)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Last: the holders are its children, killed as it goes.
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

} // namespace detail

} // namespace sorvane::helperd::PeerDescriptors
