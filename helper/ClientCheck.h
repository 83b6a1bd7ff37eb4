#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sys/types.h>

namespace sorvane::helperd::ClientCheck {

// The polkit action a user must hold for the daemon to serve them: the person
// at the seat, as a desktop's removable-media mount rule allows.
inline const QString readRemovableDriveAction = QStringLiteral("app.sorvane.Sorvane.read-removable-drive");

// The process at the other end of a connection, as polkit is told of it.
struct PeerIdentity {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    // Start time in clock ticks since boot: with pid and uid it names the
    // process to polkit so that a reused process identifier is not mistaken for it.
    quint64 startTicks = 0;
};

// What asking whether a user may be served found: yes, no, or nothing in
// time (polkit slow, missing or failing), which says nothing about the user.
// needsInteraction: polkit would allow it only after a password was given,
// which a root service cannot ask for. refusedProgram: the person is served,
// the calling program is not. polkitUnavailable: pkcheck ended without a
// verdict (it could not reach polkit, or failed otherwise), which says nothing
// about the user either.
enum class Verdict { granted, refused, unchecked, needsInteraction, refusedProgram, polkitUnavailable };

// Whether polkit says the peer holds the action, asked without interaction (no
// dialog can appear for a root service). pkcheck starts with a table of its
// own, in one of the slots of polkit's checks; no answer within the bound is
// `unchecked`, as is a pkcheck that could not be started for want of
// processes; a pkcheck that ends without a verdict (one that is missing
// included) is `polkitUnavailable`.
Verdict polkitAuthorizes(const QString& action, const PeerIdentity& peer);

// Children of one kind at once: a fixed few in all, and at most `perPerson` of
// them started for one person.
class ChildSlots {
public:
    using Clock = std::chrono::steady_clock;
    ChildSlots(int total, int perPerson) : m_total(total), m_perPerson(perPerson) {}
    // Waits until `deadline` at most; false when no slot came free.
    bool acquire(uid_t person, Clock::time_point deadline);
    void release(uid_t person);

private:
    const int m_total;
    const int m_perPerson;
    int m_used = 0;
    std::map<uid_t, int> m_byPerson;
    std::mutex m_mutex;
    std::condition_variable m_freed;
};

// The daemon's children, each kind with slots of its own so that one kind
// never waits on the other: polkit's checks, and the service manager's
// (systemctl) calls.
ChildSlots& polkitCheckSlots();
ChildSlots& serviceManagerSlots();

// One slot of `kind` for `person`, held for the object's lifetime; taken()
// tells whether it got one by `deadline`.
class ChildSlot {
public:
    ChildSlot(ChildSlots& kind, uid_t person, std::chrono::steady_clock::time_point deadline);
    ~ChildSlot();
    ChildSlot(const ChildSlot&) = delete;
    ChildSlot& operator=(const ChildSlot&) = delete;
    bool taken() const { return m_taken; }

private:
    ChildSlots& m_slots;
    uid_t m_person;
    bool m_taken = false;
};

// Tests replace polkit's answer for the lifetime of the object.
using Authority = std::function<Verdict(const QString& action, const PeerIdentity& peer)>;
class ScopedAuthority {
public:
    explicit ScopedAuthority(Authority authority);
    ~ScopedAuthority();
    ScopedAuthority(const ScopedAuthority&) = delete;
    ScopedAuthority& operator=(const ScopedAuthority&) = delete;

private:
    Authority m_previous;
};

// polkit's refusals of the last few seconds, by user: a user refused lately is
// refused again without asking, and while one connection of a user waits for
// polkit's answer the others of that user wait for the same answer, so a storm
// of refused connections starts a check now and then, not one each. A demand
// for a password is remembered as a refusal is: it comes from polkit's rules,
// which a retry a moment later does not change. An answer that did not come
// in time, or a pkcheck that could not ask polkit, goes to those waiting and
// is not remembered: it says nothing of the user, and the next try after
// polkit is back must be served.
class RecentRefusals {
public:
    using Clock = std::chrono::steady_clock;
    explicit RecentRefusals(Clock::duration remembered, std::function<Clock::time_point()> now = Clock::now)
        : m_remembered(remembered), m_now(std::move(now)) {}
    // `question`'s answer for `uid`, or a refusal without asking it.
    Verdict ask(uid_t uid, const std::function<Verdict()>& question);
    // The refusal remembered for `uid`, if any, without asking.
    std::optional<Verdict> remembered(uid_t uid);

private:
    const Clock::duration m_remembered;
    const std::function<Clock::time_point()> m_now;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::set<uid_t> m_asking;
    // When each user was last refused, and how (refused or needsInteraction).
    std::map<uid_t, std::pair<Clock::time_point, Verdict>> m_refusedAt;
    // Per user, how many checks have ended, and the last one's verdict.
    std::map<uid_t, std::pair<quint64, Verdict>> m_ended;
};

// Whom the daemon serves: with `servedUids` (a daemon root started by hand,
// told on its command line) exactly those users; otherwise the users polkit
// grants readRemovableDriveAction (asked through `refusals` when given). Then,
// as a second gate, the peer must run one of the allowed application
// executables, which `runsOneOf` tells.
Verdict isAuthorizedPeer(const PeerIdentity& peer, const std::optional<QSet<uid_t>>& servedUids,
                         const QStringList& allowedClients, const std::function<bool(const QStringList&)>& runsOneOf,
                         RecentRefusals* refusals = nullptr);

// A file only root can change: owned by root, not writable by group or others.
bool isRootControlled(const QString& path);

// The application executables the installer recorded, read from a root-controlled
// list (one absolute path a line, at most 64 KiB). Empty when the list is
// missing, unsafe or damaged.
QStringList allowedClients(const QString& listPath);

} // namespace sorvane::helperd::ClientCheck
