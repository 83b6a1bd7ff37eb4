#include "HelperDaemon.h"
#include "platform/FileNames.h"

#include "ClientCheck.h"
#include "DaemonLog.h"
#include "KeptCopies.h"
#include "NamedDescriptor.h"
#include "Peer.h"
#include "PeerDescriptors.h"
#include "PrivilegedHelper.h"
#include "RawDeviceReader.h"
#include "helperprotocol/HelperProtocol.h"
#include "helperprotocol/HelperLocations.h"
#include "helperprotocol/HelperTransport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <map>
#include <mutex>
#include <cerrno>
#include <algorithm>
#include <poll.h>
#include <csignal>
#include <span>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#ifndef SO_PASSRIGHTS
#define SO_PASSRIGHTS 83
#endif

namespace sorvane::helperd::HelperDaemon {

namespace {

using HelperTransport::Clock;

// Bounds on what clients can hold: connections at once (in all, per user, and
// kept for people who hold none), peers waiting for their authorisation, how
// long an idle connection may wait between requests, and the memory held for
// replies.
constexpr int maximumConnections = 32;
constexpr int maximumConnectionsPerUser = 4;
constexpr int reservedConnections = 8;
constexpr int maximumPending = 16;
constexpr int maximumPendingPerUser = 4;
constexpr int reservedPending = 4;
constexpr auto idleLimit = std::chrono::seconds(60);
constexpr auto replyLimit = std::chrono::seconds(60);
constexpr qint64 replyMemoryLimit = 256LL * 1024 * 1024;
// What one user's replies may hold of it: a quarter, and always room for one
// read of the largest length.
constexpr qint64 replyMemoryShare = replyMemoryLimit / 4 + PrivilegedHelper::readOverhead;
// How long a user polkit refused is refused again without asking.
constexpr auto refusalMemory = std::chrono::seconds(5);
// How long a refusal or not-checked frame may take to go out (it never has to wait).
constexpr auto refusalWriteLimit = std::chrono::milliseconds(200);
// How long a served person's connection waits for the slot of one of theirs
// whose peer has gone while its thread is still ending.
constexpr auto slotWait = std::chrono::seconds(2);
// How long what is read of a peer's process may take: more only while the
// process is in an exec, which may last as long as it likes (on the
// connection's own thread); a peer that took longer is not identified, and
// its place among those waiting for approval goes back at that moment. A read
// that has lasted a second already is slow: its account's connections take
// only the confined places for a while, and late threads of an account count
// against it alone.
constexpr auto identifyLimit = std::chrono::seconds(5);
constexpr auto slowRead = std::chrono::seconds(1);
constexpr int confinedPending = 8;
constexpr int latePerUser = 4;
constexpr auto suspicionMemory = std::chrono::seconds(5);
// The last of the places waiting for approval go only to people polkit
// approved in the last ten minutes.
constexpr int approvedPending = 4;
constexpr auto approvalMemory = std::chrono::minutes(10);

void log(const QString& text)
{
    DaemonLog::line(text.toLocal8Bit().constData());
}

void logRefusal(const QString& text)
{
    static std::mutex mutex;
    static detail::RateLimitedLog refusals(5, std::chrono::seconds(10));
    std::lock_guard lock(mutex);
    for (const QString& line : refusals.admit(text, Clock::now()))
        log(line);
}

detail::Slots pendingSlots(maximumPending, maximumPendingPerUser, reservedPending, confinedPending, approvedPending);
detail::PendingPeers pendingPeers(pendingSlots, {slowRead, identifyLimit, latePerUser, suspicionMemory, approvalMemory});
detail::Slots connectionSlots(maximumConnections, maximumConnectionsPerUser, reservedConnections);
ReplyMemory replyMemory(replyMemoryLimit, replyMemoryShare);
ClientCheck::RecentRefusals recentRefusals(refusalMemory);

void serveRequests(int fd, const Peer& peer)
{
    using namespace HelperTransport;
    const PrivilegedHelper helper(Client {peer.uid(), peer.identity().gid}, &replyMemory);
    for (;;) {
        QByteArray frame;
        // Where the kernel still lets a peer send descriptors, none is used
        // and none enters this process: the bytes they come with are taken
        // off the queue by a holder, which keeps them (the close of a file on
        // a FUSE mount waits on its server, and must never run here).
        const Status status = readFrame(fd, frame, Clock::now() + idleLimit, maximumRequestFrameBytes, [&](qint64 bytes) {
            return PeerDescriptors::takeCarried(fd, size_t(bytes), peer.uid());
        });
        if (status == Status::oversized)
            logRefusal(QStringLiteral("Refused an oversized request (pid %1, uid %2).").arg(peer.pid()).arg(peer.uid()));
        if (status != Status::ok)
            return;
        const auto request = HelperRequestEnvelope::parse(frame);
        frame.clear();
        if (!request)
            return;
        HelperReply reply;
        // The file a request names is taken from the peer's table only when it
        // is on a local disk: closing it here waits on no one.
        Descriptor named;
        QString refusal;
        if (request->descriptor && request->method == SVPrivilegedHelperMethod::readRawBytes) {
            auto taken = NamedDescriptor::take(peer, *request->descriptor);
            named = Descriptor(taken.fd);
            refusal = taken.refusal;
        }
        if (!refusal.isEmpty()) {
            reply.envelope.error = DeviceRefusal(refusal).toWire();
        } else {
            try {
                reply = helper.answer(*request, named.get());
            } catch (const UndecodableRequest&) {
                return;
            }
            // Kept a moment only once it passed every check of a read it served.
            if (reply.rawBytes && named.get() >= 0)
                KeptCopies::served(peer, *request->descriptor, named.get());
        }
        named = Descriptor();
        const Deadline deadline = Clock::now() + replyLimit;
        const Status written = reply.rawBytes
                                   ? writeFrame(fd, rawReadReplyHead(reply.rawBytes->size()), *reply.rawBytes, deadline)
                                   : writeFrame(fd, reply.envelope.serialize(), deadline);
        if (written != Status::ok)
            return;
    }
}

// Tells a peer, unasked, why it is not served (refused, or polkit did not
// answer in time, or wants a password): nothing of the peer is read, and the
// short frame goes into an empty socket buffer without waiting on it.
void answerUnserved(int fd, const SVHelperError& why)
{
    HelperTransport::writeFrame(fd, HelperReplyEnvelope {std::nullopt, why}.serialize(),
                                HelperTransport::Clock::now() + refusalWriteLimit);
}

// A peer's place among those waiting for their authorisation, taken when it
// was accepted: held until its thread is done with it or it holds a
// connection, or until a read of its /proc has run past its time.
class PendingPlace {
public:
    explicit PendingPlace(unsigned long place) : m_place(place) {}
    ~PendingPlace() { leave(); }
    PendingPlace(const PendingPlace&) = delete;
    PendingPlace& operator=(const PendingPlace&) = delete;
    void leave()
    {
        if (const unsigned long place = std::exchange(m_place, 0))
            pendingPeers.leave(place);
    }
    // Runs `read`, one that an exec of the peer can hold: whether it answered
    // before the place had to go.
    bool inTime(const std::function<bool()>& read)
    {
        pendingPeers.reading(m_place, true);
        bool answered = false;
        try {
            answered = read();
        } catch (...) {
        }
        pendingPeers.reading(m_place, false);
        return answered && !pendingPeers.late(m_place);
    }
    void unidentified() { pendingPeers.unidentified(m_place); }

private:
    unsigned long m_place;
};

// One accepted connection, on its own thread: authorise the peer, then count
// it among the connections and serve it. Nothing that goes wrong here ends the
// daemon.
void runConnection(PeerDescriptors::PeerDescriptor socket, Peer peer, const HelperDaemon::Options* options,
                   unsigned long place)
{
    using ClientCheck::Verdict;
    PendingPlace pending(place);
    // Read here, where a process stuck in an exec holds this connection only:
    // the start time only when polkit is to be asked, as it names the process by it.
    if (!pending.inTime([&] { return peer.identify(!options->servedUids, Clock::now() + identifyLimit); })) {
        pending.unidentified();
        logRefusal(QStringLiteral("Refused a client whose process could not be identified (pid %1, uid %2).")
                       .arg(peer.pid())
                       .arg(peer.uid()));
        return;
    }
    Verdict verdict = Verdict::unchecked;
    try {
        verdict = ClientCheck::isAuthorizedPeer(
            peer.identity(), options->servedUids, ClientCheck::allowedClients(HelperLocations::allowedClientsPath()),
            [&](const QStringList& allowed) {
                return pending.inTime([&] { return peer.runsOneOf(allowed, Clock::now() + identifyLimit); });
            },
            &recentRefusals);
    } catch (...) {
    }
    try {
        if (verdict == Verdict::unchecked) {
            // Logged where the check ran out of time.
            answerUnserved(socket.get(), SVHelperError {helperErrorDomain, 1, approvalNotCheckedMessage(), {}});
            return;
        }
        if (verdict == Verdict::needsInteraction) {
            logRefusal(QStringLiteral("polkit approves uid %1 only after a password, which the daemon cannot ask for (pid %2).")
                           .arg(peer.uid())
                           .arg(peer.pid()));
            answerUnserved(socket.get(), SVHelperError::approvalNeedsPassword());
            return;
        }
        if (verdict == Verdict::polkitUnavailable) {
            logRefusal(QStringLiteral("Could not ask polkit whether uid %1 may read drives (pid %2): pkcheck ended without an "
                                      "answer. Is the polkit service running? See \"systemctl status polkit\".")
                           .arg(peer.uid())
                           .arg(peer.pid()));
            answerUnserved(socket.get(), SVHelperError::polkitUnavailable());
            return;
        }
        if (verdict != Verdict::granted) {
            const bool program = verdict == Verdict::refusedProgram;
            logRefusal((program ? QStringLiteral("Refused a client program that is not the installed Sorvane (pid %1, uid %2).")
                                : QStringLiteral("Refused a client that is not authorised to read removable drives (pid %1, uid %2)."))
                           .arg(peer.pid())
                           .arg(peer.uid()));
            // Told once, unasked, which gate refused.
            answerUnserved(socket.get(), program ? SVHelperError::programRefused() : SVHelperError::clientRefused());
            return;
        }
        pendingPeers.approved(peer.uid());
        if (!connectionSlots.take(peer.uid(), socket.get(), std::chrono::steady_clock::now() + slotWait)) {
            logRefusal(QStringLiteral("Refused a connection beyond the limits (uid %1).").arg(peer.uid()));
            return;
        }
        pending.leave();
        try {
            serveRequests(socket.get(), peer);
        } catch (...) {
            connectionSlots.give(peer.uid(), socket.get());
            throw;
        }
        connectionSlots.give(peer.uid(), socket.get());
    } catch (const std::exception& error) {
        logRefusal(QStringLiteral("A connection ended on an error: ") + QString::fromLocal8Bit(error.what()));
    } catch (...) {
        logRefusal(QStringLiteral("A connection ended on an error."));
    }
}

// What a person the daemon knows it does not serve is told: one not among
// those it serves, or one polkit refused a moment ago (whose every connection
// is refused without asking again for a few seconds).
std::optional<SVHelperError> knownRefusal(uid_t uid, const HelperDaemon::Options& options)
{
    if (options.servedUids)
        return options.servedUids->contains(uid) ? std::nullopt : std::optional(SVHelperError::clientRefused());
    switch (recentRefusals.remembered(uid).value_or(ClientCheck::Verdict::granted)) {
    case ClientCheck::Verdict::refused:
        return SVHelperError::clientRefused();
    case ClientCheck::Verdict::needsInteraction:
        return SVHelperError::approvalNeedsPassword();
    default:
        return std::nullopt;
    }
}

} // namespace

namespace detail {

bool Slots::take(uid_t uid, bool confined, bool approved)
{
    std::lock_guard lock(m_mutex);
    return takeLocked(uid, confined, approved);
}

bool Slots::confine(uid_t uid)
{
    std::lock_guard lock(m_mutex);
    if (!m_byUser.contains(uid) || m_confined >= m_confinedAtMost)
        return false;
    ++m_confined;
    return true;
}

bool Slots::take(uid_t uid, int connection, std::chrono::steady_clock::time_point until)
{
    std::unique_lock lock(m_mutex);
    while (!takeLocked(uid, false, true)) {
        if (!endingLocked(uid) || m_given.wait_until(lock, until) == std::cv_status::timeout)
            return false;
    }
    m_connections[uid].push_back(connection);
    return true;
}

void Slots::give(uid_t uid, int connection)
{
    {
        std::lock_guard lock(m_mutex);
        if (const auto mine = m_connections.find(uid); mine != m_connections.end()) {
            std::erase(mine->second, connection);
            if (mine->second.empty())
                m_connections.erase(mine);
        }
    }
    give(uid);
}

bool Slots::endingLocked(uid_t uid) const
{
    const auto mine = m_connections.find(uid);
    if (mine == m_connections.end())
        return false;
    return std::any_of(mine->second.begin(), mine->second.end(), [](int fd) {
        // Closed, not half-closed: a peer that only stopped writing still holds it.
        pollfd gone {fd, 0, 0};
        return ::poll(&gone, 1, 0) == 1 && (gone.revents & (POLLHUP | POLLERR)) != 0;
    });
}

bool Slots::takeLocked(uid_t uid, bool confined, bool approved)
{
    const auto mine = m_byUser.find(uid);
    const int held = mine == m_byUser.end() ? 0 : mine->second;
    const int open = (held == 0 ? m_total : m_total - m_reserved) - (approved ? 0 : m_approvedOnly);
    if (held >= m_perUser || m_used >= open || (confined && m_confined >= m_confinedAtMost))
        return false;
    ++m_byUser[uid];
    ++m_used;
    m_confined += confined ? 1 : 0;
    return true;
}

void Slots::give(uid_t uid, bool confined)
{
    std::lock_guard lock(m_mutex);
    const auto mine = m_byUser.find(uid);
    if (mine == m_byUser.end())
        return;
    --m_used;
    m_confined -= confined ? 1 : 0;
    if (--mine->second == 0)
        m_byUser.erase(mine);
    m_given.notify_all();
}

int Slots::held(uid_t uid) const
{
    std::lock_guard lock(m_mutex);
    const auto mine = m_byUser.find(uid);
    return mine == m_byUser.end() ? 0 : mine->second;
}

bool PendingPeers::suspectLocked(uid_t uid, Clock::time_point now)
{
    std::erase_if(m_suspected, [&](const auto& entry) { return now - entry.second >= m_limits.remembered; });
    return m_late.contains(uid) || m_suspected.contains(uid);
}

unsigned long PendingPeers::admit(uid_t uid, bool served, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    if (const auto late = m_late.find(uid); late != m_late.end() && late->second >= m_limits.latePerAccount)
        return 0;
    const bool confined = suspectLocked(uid, now);
    std::erase_if(m_approved, [&](const auto& entry) { return now - entry.second >= m_limits.approvalRemembered; });
    if (!m_places.take(uid, confined, served || m_approved.contains(uid)))
        return 0;
    const unsigned long place = ++m_next;
    m_entries.emplace(place, Entry {uid, true, confined, false, std::nullopt});
    return place;
}

void PendingPeers::reading(unsigned long place, bool on, Clock::time_point now)
{
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(place);
        if (found == m_entries.end())
            return;
        Entry& entry = found->second;
        if (on) {
            entry.reading = now;
        } else if (entry.reading) {
            if (now - *entry.reading >= m_limits.slowAfter)
                m_suspected[entry.uid] = now;
            entry.reading.reset();
            // No longer on the peer's /proc: no longer counted against its account.
            if (entry.late && --m_late[entry.uid] <= 0)
                m_late.erase(entry.uid);
        }
    }
    if (on)
        m_changed.notify_one();
}

void PendingPeers::approved(uid_t uid, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    m_approved[uid] = now;
}

bool PendingPeers::late(unsigned long place) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(place);
    return found == m_entries.end() || found->second.late;
}

void PendingPeers::unidentified(unsigned long place, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    if (const auto found = m_entries.find(place); found != m_entries.end())
        m_suspected[found->second.uid] = now;
}

void PendingPeers::leave(unsigned long place)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(place);
    if (found == m_entries.end())
        return;
    Entry& entry = found->second;
    if (entry.held)
        m_places.give(entry.uid, entry.confined);
    if (entry.late && entry.reading && --m_late[entry.uid] <= 0)
        m_late.erase(entry.uid);
    m_entries.erase(found);
}

void PendingPeers::giveBackLocked(Entry& entry, Clock::time_point now)
{
    m_places.give(entry.uid, entry.confined);
    entry.held = false;
    entry.late = true;
    ++m_late[entry.uid];
    m_suspected[entry.uid] = now;
}

PendingPeers::Clock::time_point PendingPeers::expire(Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    return expireLocked(now);
}

PendingPeers::Clock::time_point PendingPeers::expireLocked(Clock::time_point now)
{
    Clock::time_point next = Clock::time_point::max();
    for (auto& [place, entry] : m_entries) {
        if (!entry.reading || !entry.held)
            continue;
        const Clock::duration spent = now - *entry.reading;
        if (spent >= m_limits.deadline) {
            giveBackLocked(entry, now);
            continue;
        }
        if (!entry.confined && spent >= m_limits.slowAfter) {
            m_suspected[entry.uid] = now;
            if (!m_places.confine(entry.uid)) {
                giveBackLocked(entry, now);
                continue;
            }
            entry.confined = true;
        }
        next = std::min(next, *entry.reading + (entry.confined ? m_limits.deadline : m_limits.slowAfter));
    }
    return next;
}

void PendingPeers::watch()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const Clock::time_point next = expireLocked(Clock::now());
        if (next == Clock::time_point::max())
            m_changed.wait(lock);
        else
            m_changed.wait_until(lock, next);
    }
}

int PendingPeers::lateThreads(uid_t uid) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_late.find(uid);
    return found == m_late.end() ? 0 : found->second;
}

QStringList RateLimitedLog::admit(const QString& text, Clock::time_point now)
{
    QStringList lines;
    if (!m_windowStart || now - *m_windowStart >= m_interval) {
        if (m_left > 0)
            lines << QStringLiteral("%1 more refusals were not logged.").arg(m_left);
        m_windowStart = now;
        m_logged = 0;
        m_left = 0;
    }
    if (m_logged < m_lines) {
        ++m_logged;
        lines << text;
    } else {
        ++m_left;
    }
    return lines;
}

} // namespace detail

std::optional<QSet<uid_t>> parseUidList(const QString& text)
{
    QSet<uid_t> uids;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const uint uid = part.trimmed().toUInt(&ok);
        if (!ok || uid == uint(-1))
            return std::nullopt;
        uids.insert(uid_t(uid));
    }
    return uids;
}

int activatedSocket()
{
    const QByteArray pid = qgetenv("LISTEN_PID");
    const QByteArray fds = qgetenv("LISTEN_FDS");
    if (pid.isEmpty() || fds.isEmpty() || pid.toLongLong() != ::getpid() || fds.toInt() < 1)
        return -1;
    struct stat info {};
    if (::fstat(3, &info) != 0 || !S_ISSOCK(info.st_mode))
        return -1;
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    return 3;
}

int bindSocket(const QString& path, QString* error)
{
    const QByteArray native = platform::FileNames::encode(path);
    sockaddr_un address {};
    if (size_t(native.size()) >= sizeof(address.sun_path)) {
        *error = QStringLiteral("The socket path is too long: ") + path;
        return -1;
    }
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder) || ::chmod(platform::FileNames::encode(folder).constData(), 0755) != 0) {
        *error = QStringLiteral("Could not create the socket folder ") + folder;
        return -1;
    }
    struct stat existing {};
    if (::lstat(native.constData(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            *error = QStringLiteral("Something other than a socket is at ") + path;
            return -1;
        }
        ::unlink(native.constData());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::chmod(native.constData(), 0666) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        *error = QStringLiteral("Could not listen on ") + path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Stopping ends what the daemon holds of its peers first: a stuck FUSE file
// would otherwise keep its holders, and the service, from ever ending.
void stopOnSignal(sigset_t stopping)
{
    int received = 0;
    while (::sigwait(&stopping, &received) != 0) {
    }
    log(QStringLiteral("Stopping."));
    PeerDescriptors::shutDown();
    // What is still queued goes out, unless the log has stopped taking it.
    DaemonLog::flush(std::chrono::milliseconds(200));
    ::_exit(0);
}

bool refusePassedDescriptors(int socket)
{
    const int off = 0;
    return ::setsockopt(socket, SOL_SOCKET, SO_PASSRIGHTS, &off, sizeof(off)) == 0;
}

void serve(int listener, const Options& options)
{
    static const Options kept = options;
    const bool refusing = options.refusePassedDescriptors && refusePassedDescriptors(listener);
    log(refusing ? QStringLiteral("Peers cannot pass descriptors to the Recovery Reader (SO_PASSRIGHTS is off).")
                 : QStringLiteral("This kernel lets peers pass descriptors; the Recovery Reader hands them to holder processes."));
    // Every thread, the spawner and its holders included, leaves these
    // signals to the one that stops the daemon.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGTERM);
    sigaddset(&stopping, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
    // Whatever a peer leaves behind is released by a holder process, never
    // here; started before any peer's descriptor is in the table.
    PeerDescriptors::startCloser();
    std::thread(stopOnSignal, stopping).detach();
    std::thread([] { pendingPeers.watch(); }).detach();
    for (;;) {
        PeerDescriptors::PeerDescriptor socket(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        if (socket.get() < 0) {
            if (errno != EINTR && errno != ECONNABORTED)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        // Inherited from the listener already; set again for a kernel that
        // would not hand it on.
        if (refusing)
            refusePassedDescriptors(socket.get());
        // What its queue may hold is released knowing whose it is.
        const auto credentials = HelperTransport::peer(socket.get());
        if (!credentials) {
            logRefusal(QStringLiteral("Refused a client whose process could not be identified."));
            continue;
        }
        const uid_t uid = credentials->uid;
        socket.setSender(PeerDescriptors::Sender {uid});
        // A client that has hung up reads no answer, and one known not to be
        // served is told so at once: neither costs more than this, nor a thread.
        pollfd gone {socket.get(), 0, 0};
        if (::poll(&gone, 1, 0) == 1 && (gone.revents & POLLHUP))
            continue;
        if (const auto refusal = knownRefusal(uid, kept)) {
            logRefusal(QStringLiteral("Refused a client that is not authorised to read removable drives (uid %1).").arg(uid));
            answerUnserved(socket.get(), *refusal);
            continue;
        }
        // Nothing of the peer's /proc is read here: an exec can hold any of
        // it, and every other peer waits behind this thread.
        auto peer = Peer::pin(socket.get());
        if (!peer) {
            logRefusal(QStringLiteral("Refused a client whose process could not be identified."));
            continue;
        }
        const unsigned long place = pendingPeers.admit(uid, kept.servedUids.has_value());
        if (!place) {
            logRefusal(QStringLiteral("Refused a connection beyond the limits (uid %1).").arg(uid));
            continue;
        }
        try {
            std::thread(runConnection, std::move(socket), std::move(*peer), &kept, place).detach();
        } catch (...) {
            pendingPeers.leave(place);
        }
    }
}

} // namespace sorvane::helperd::HelperDaemon
