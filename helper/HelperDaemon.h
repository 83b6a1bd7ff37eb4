#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace sorvane::helperd::HelperDaemon {

// The listening socket systemd handed over (LISTEN_PID/LISTEN_FDS), or -1.
int activatedSocket();
// Creates the socket folder (root-owned, 0755) and binds the socket (0666) at
// `path`, replacing a stale socket; -1 on failure with the reason in `error`.
int bindSocket(const QString& path, QString* error);

struct Options {
    // Set only for a daemon root started by hand: the users it serves instead
    // of asking polkit.
    std::optional<QSet<uid_t>> servedUids;
    // Whether sockets refuse descriptors a peer sends (SO_PASSRIGHTS off) where
    // the kernel can; tests turn it off to try the other path on such a kernel.
    bool refusePassedDescriptors = true;
};

// Turns SO_PASSRIGHTS off on `socket` (a listening socket hands it on to
// every connection it accepts): a peer's sendmsg with descriptors then fails in
// the peer. Whether the kernel took it (6.16 and later).
bool refusePassedDescriptors(int socket);

// The users of a "--serve-uids 0,1000" value; nothing when it is malformed.
std::optional<QSet<uid_t>> parseUidList(const QString& text);

// Accepts connections forever: one thread per connection, each peer
// authorised before any message is read, and every user's connections counted
// against their own limit and the daemon's.
[[noreturn]] void serve(int listener, const Options& options);

namespace detail {

// Connections (or peers waiting for their authorisation) counted per person
// and in all, each from the moment it is taken until its thread has ended,
// whatever the peer does meanwhile: a person holds at most `perUser` of them,
// and the last `reserved` of the `total` go only to people who hold none, so a
// few accounts cannot take them all. Of them, at most `confinedAtMost` are
// confined ones, which accounts under suspicion take, and the last
// `approvedOnly` go only to people known to be approved.
class Slots {
public:
    Slots(int total, int perUser, int reserved, int confinedAtMost = -1, int approvedOnly = 0)
        : m_total(total), m_perUser(perUser), m_reserved(reserved), m_confinedAtMost(confinedAtMost < 0 ? total : confinedAtMost),
          m_approvedOnly(approvedOnly)
    {
    }
    bool take(uid_t uid, bool confined = false, bool approved = false);
    void give(uid_t uid, bool confined = false);
    // Counts one of `uid`'s places among the confined ones, if there is room.
    bool confine(uid_t uid);
    // The same for the connected socket `connection`. A person's connection
    // whose peer has gone still counts until its thread has ended: while one
    // of theirs is ending so, their next waits for it until `until` at most
    // rather than being refused. Connections whose peers stay wait for nothing.
    bool take(uid_t uid, int connection, std::chrono::steady_clock::time_point until);
    void give(uid_t uid, int connection);
    int held(uid_t uid) const;

private:
    bool takeLocked(uid_t uid, bool confined, bool approved);
    bool endingLocked(uid_t uid) const;
    mutable std::mutex m_mutex;
    std::condition_variable m_given;
    std::map<uid_t, std::vector<int>> m_connections;
    const int m_total;
    const int m_perUser;
    const int m_reserved;
    const int m_confinedAtMost;
    const int m_approvedOnly;
    int m_used = 0;
    int m_confined = 0;
    std::map<uid_t, int> m_byUser;
};

// Peers waiting for their authorisation, each in one of `places` from its
// accept until its thread is done with it, and the reads of their /proc that
// an exec can hold (the stat file, the exe link). A read that has lasted
// `slowAfter` is slow: its place is counted among the confined ones while
// there is room, and given back otherwise; one still reading at `deadline`
// gives its place back, whatever its thread is still doing. A thread whose
// place went so is late until its read returns, and counts against its
// account alone: an account with `latePerAccount` late threads gets no new
// connection. An account with a late thread, or with a read slow or a peer
// not identified within `remembered`, takes only confined places, so however
// many such accounts there are, the rest of the places stay for others. A
// person polkit approved within `approvalRemembered` (or one the daemon is
// told to serve) may take the last places, which nobody else may.
class PendingPeers {
public:
    using Clock = std::chrono::steady_clock;
    struct Limits {
        Clock::duration slowAfter;
        Clock::duration deadline;
        int latePerAccount;
        Clock::duration remembered;
        Clock::duration approvalRemembered;
    };
    PendingPeers(Slots& places, Limits limits) : m_places(places), m_limits(limits) {}
    // At accept: a place for a connection of `uid` (`served`: one the daemon
    // is told to serve), or 0 when it is beyond the limits.
    unsigned long admit(uid_t uid, bool served = false, Clock::time_point now = Clock::now());
    // polkit approved `uid`.
    void approved(uid_t uid, Clock::time_point now = Clock::now());
    // Around a read of the peer's /proc that an exec can hold.
    void reading(unsigned long place, bool on, Clock::time_point now = Clock::now());
    // Whether its place was given back while it read.
    bool late(unsigned long place) const;
    // Its peer could not be identified.
    void unidentified(unsigned long place, Clock::time_point now = Clock::now());
    // Gives back the place, where it still holds one, and forgets it.
    void leave(unsigned long place);
    // Gives back the places of reads past their time, as at `now`; when to look next.
    Clock::time_point expire(Clock::time_point now);
    // Looks whenever a read is due, forever.
    [[noreturn]] void watch();
    // How many late threads of `uid` are still on its peers' /proc.
    int lateThreads(uid_t uid) const;

private:
    struct Entry {
        uid_t uid;
        bool held = true;
        bool confined = false;
        bool late = false;
        std::optional<Clock::time_point> reading;
    };
    void giveBackLocked(Entry& entry, Clock::time_point now);
    Clock::time_point expireLocked(Clock::time_point now);
    bool suspectLocked(uid_t uid, Clock::time_point now);
    Slots& m_places;
    const Limits m_limits;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<unsigned long, Entry> m_entries;
    unsigned long m_next = 0;
    std::map<uid_t, int> m_late;
    // When each account last had a read slow or a peer not identified, and
    // when polkit last approved each.
    std::map<uid_t, Clock::time_point> m_suspected;
    std::map<uid_t, Clock::time_point> m_approved;
};

// At most `lines` log lines per `interval`; the rest are counted and reported
// as one line when the next interval starts, so a storm of refusals cannot
// flood the journal.
class RateLimitedLog {
public:
    using Clock = std::chrono::steady_clock;
    RateLimitedLog(int lines, Clock::duration interval) : m_lines(lines), m_interval(interval) {}
    // The lines to write now for `text` arriving at `now` (none, the text, or a
    // count of the left-out ones and the text).
    QStringList admit(const QString& text, Clock::time_point now);

private:
    const int m_lines;
    const Clock::duration m_interval;
    std::optional<Clock::time_point> m_windowStart;
    int m_logged = 0;
    int m_left = 0;
};

} // namespace detail

} // namespace sorvane::helperd::HelperDaemon
