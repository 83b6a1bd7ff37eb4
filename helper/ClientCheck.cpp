/*
 * Decides whether the process at the other end of a connection is served. isAuthorizedPeer settles
 * the user first, by a fixed set of users or by polkit, and the program second. On the way to
 * polkit, RecentRefusals::ask can hold back repeated checks of one user; polkitAuthorizes then
 * takes a ChildSlot, runs pkcheck and turns its exit status into a Verdict. Slots and remembered
 * refusals are shared between threads, each under its object's own mutex, which is not held while
 * pkcheck runs.
 */
#include "ClientCheck.h"
#include "DaemonLog.h"
#include "platform/FileNames.h"

#include "helperprotocol/HelperLocations.h"
#include "platform/AdministratorApproval.h"
#include "platform/ChildProcess.h"

#include <QFile>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::helperd::ClientCheck {

namespace {

std::mutex authorityMutex;
Authority authorityOverride;

// How long polkit may take to answer, a free child slot included.
constexpr int polkitTimeoutMs = 10'000;

} // namespace

Verdict polkitAuthorizes(const QString& action, const PeerIdentity& peer)
{
    {
        // The override is called with this mutex held, so it must not create a ScopedAuthority or
        // call polkitAuthorizes itself: either would deadlock.
        std::lock_guard lock(authorityMutex);
        if (authorityOverride)
            return authorityOverride(action, peer);
    }
    // One deadline covers both the wait for a slot and pkcheck's run: 4 s spent queueing leave 6 s
    // for the answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(polkitTimeoutMs);
    const auto late = [&] {
        static std::atomic<long> count {0};
        const long now = ++count;
        char line[200];
        std::snprintf(line, sizeof(line),
                      "polkit did not answer in time whether uid %u may be served (%ld such checks so far); told as not checked, "
                      "not as a refusal.",
                      unsigned(peer.uid), now);
        DaemonLog::line(line);
        return Verdict::unchecked;
    };
    // Declared before child and so destroyed after it: the slot stays taken until the child object
    // is gone.
    const ChildSlot slot(polkitCheckSlots(), peer.uid, deadline);
    if (!slot.taken())
        return late();
    platform::ChildProcess::Options options;
    options.executable = HelperLocations::pkcheckPath();
    options.arguments =
        platform::AdministratorApproval::detail::pkcheckArguments(action, peer.pid, peer.startTicks, peer.uid, false);
    options.tableOfItsOwn = true;
    int error = 0;
    const auto child = platform::ChildProcess::start(options, &error);
    // Out of processes for a moment (a pkcheck that is missing starts, and ends with 127).
    if (!child)
        return Verdict::unchecked;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!child->waitForExit(int(std::max<qint64>(0, left.count())))) {
        child->signal(SIGKILL);
        // The killed child is still waited for, so that it is reaped before its slot is freed.
        child->waitForExit(-1);
        return late();
    }
    // pkcheck says 1 for "not authorised", 2 for "authorised only after
    // interaction" (a password), 3 for a dialog dismissed (none is asked for
    // here). 126 (no connection to polkit, or arguments it refused), 127 (an
    // error while checking: polkit not running), a signal or anything else is
    // a check that did not happen.
    switch (child->terminationStatus().value_or(-1)) {
    case 0:
        return Verdict::granted;
    case 1:
    case 3:
        return Verdict::refused;
    case 2:
        return Verdict::needsInteraction;
    default:
        return Verdict::polkitUnavailable;
    }
}

// Both limits must allow it: with 4 slots and 1 per person, someone with a child running waits
// even while three slots are free. The condition is tested before the deadline, so a free slot is
// taken even when the deadline has passed.
bool ChildSlots::acquire(uid_t person, Clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    const auto free = [&] {
        const auto mine = m_byPerson.find(person);
        return m_used < m_total && (mine == m_byPerson.end() || mine->second < m_perPerson);
    };
    if (!m_freed.wait_until(lock, deadline, free))
        return false;
    ++m_used;
    ++m_byPerson[person];
    return true;
}

void ChildSlots::release(uid_t person)
{
    {
        std::lock_guard lock(m_mutex);
        --m_used;
        // Dropping the entry at zero keeps the map to people who hold a slot now.
        if (const auto mine = m_byPerson.find(person); mine != m_byPerson.end() && --mine->second <= 0)
            m_byPerson.erase(mine);
    }
    // Wakes all waiters, because a single one woken might be at their own limit while another,
    // left asleep, could have used the slot.
    m_freed.notify_all();
}

// Four of each kind, one of each for a person at a time: a person's looping
// requests queue behind their own child, never another person's.
ChildSlots& polkitCheckSlots()
{
    static ChildSlots few(4, 1);
    return few;
}

ChildSlots& serviceManagerSlots()
{
    static ChildSlots few(4, 1);
    return few;
}

ChildSlot::ChildSlot(ChildSlots& kind, uid_t person, std::chrono::steady_clock::time_point deadline)
    : m_slots(kind), m_person(person), m_taken(kind.acquire(person, deadline))
{
}

ChildSlot::~ChildSlot()
{
    if (m_taken)
        m_slots.release(m_person);
}

ScopedAuthority::ScopedAuthority(Authority authority)
{
    std::lock_guard lock(authorityMutex);
    // Keeps the earlier override for the destructor to put back, so nested objects must end in
    // reverse order of their creation.
    m_previous = std::exchange(authorityOverride, std::move(authority));
}

ScopedAuthority::~ScopedAuthority()
{
    std::lock_guard lock(authorityMutex);
    authorityOverride = std::move(m_previous);
}

// Runs at most one question per user at a time. The lock is held from the end of the wait until
// the user is entered in m_asking, so two callers cannot both start one.
Verdict RecentRefusals::ask(uid_t uid, const std::function<Verdict()>& question)
{
    std::unique_lock lock(m_mutex);
    // A check already under way answers this connection too.
    const bool waited = m_asking.contains(uid);
    const quint64 endedBefore = m_ended[uid].first;
    m_answered.wait(lock, [&] { return !m_asking.contains(uid); });
    // A waiter takes over a check without a verdict if one ended meanwhile, say when the count
    // went from 3 to 4. A refusal reaches it through m_refusedAt below; after a grant it asks for
    // itself, as the question concerns its own process.
    if (const auto& [ended, last] = m_ended[uid];
        waited && ended > endedBefore && (last == Verdict::unchecked || last == Verdict::polkitUnavailable))
        return last;
    const Clock::time_point now = m_now();
    std::erase_if(m_refusedAt, [&](const auto& entry) { return now - entry.second.first >= m_remembered; });
    if (const auto refused = m_refusedAt.find(uid); refused != m_refusedAt.end())
        return refused->second.second;
    m_asking.insert(uid);
    // The question may take seconds, and other users must not wait behind it.
    lock.unlock();
    Verdict verdict = Verdict::unchecked;
    // An exception counts as unchecked. If it escaped, the user would stay in m_asking and those
    // waiting would never wake.
    try {
        verdict = question();
    } catch (...) {
    }
    lock.lock();
    m_asking.erase(uid);
    if (verdict == Verdict::refused || verdict == Verdict::needsInteraction)
        m_refusedAt[uid] = {m_now(), verdict};
    auto& ended = m_ended[uid];
    ended = {ended.first + 1, verdict};
    lock.unlock();
    m_answered.notify_all();
    return verdict;
}

// An entry exactly m_remembered old has already expired, as in ask, which also removes such
// entries; here they are just ignored.
std::optional<Verdict> RecentRefusals::remembered(uid_t uid)
{
    std::lock_guard lock(m_mutex);
    const auto refused = m_refusedAt.find(uid);
    if (refused == m_refusedAt.end() || m_now() - refused->second.first >= m_remembered)
        return std::nullopt;
    return refused->second.second;
}

Verdict isAuthorizedPeer(const PeerIdentity& peer, const std::optional<QSet<uid_t>>& servedUids,
                         const QStringList& allowedClients, const std::function<bool(const QStringList&)>& runsOneOf,
                         RecentRefusals* refusals)
{
    const auto askPolkit = [&] { return polkitAuthorizes(readRemovableDriveAction, peer); };
    // A set that is given but empty refuses everyone; polkit is asked when no set is given at all.
    const Verdict user = servedUids ? (servedUids->contains(peer.uid) ? Verdict::granted : Verdict::refused)
                         : refusals ? refusals->ask(peer.uid, askPolkit)
                                    : askPolkit();
    if (user != Verdict::granted)
        return user;
    return runsOneOf(allowedClients) ? Verdict::granted : Verdict::refusedProgram;
}

// Follows links and so judges the target. Mode 0644 passes, 0664 does not, and a path that cannot
// be examined counts as not controlled.
bool isRootControlled(const QString& path)
{
    struct stat info {};
    return ::stat(platform::FileNames::encode(path).constData(), &info) == 0 && info.st_uid == 0 &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

QStringList allowedClients(const QString& listPath)
{
    struct stat info {};
    const QByteArray native = platform::FileNames::encode(listPath);
    // lstat refuses a link in place of the list, which the check by isRootControlled would follow.
    if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode) || !isRootControlled(listPath) ||
        info.st_size > 64 * 1024)
        return {};
    QFile file(listPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList paths;
    // The read is bounded again because the size was taken before the file was opened.
    for (const QByteArray& line : file.read(64 * 1024).split('\n')) {
        const QString path = QString::fromUtf8(line.trimmed());
        if (path.startsWith(QLatin1Char('/')))
            paths << path;
    }
    return paths;
}

} // namespace sorvane::helperd::ClientCheck
