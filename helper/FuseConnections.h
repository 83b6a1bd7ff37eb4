#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <sys/types.h>
#include <vector>

// The FUSE connections of the machine (/sys/fs/fuse/connections): whose each
// is, and when the daemon aborts one. The end of a holder, or a daemon
// thread's close of a socket a peer's files may be queued in, can wait on a
// FUSE server beyond any signal, and only aborting the connection ends that
// wait. A connection a process of the daemon says it is closing files of, and
// whose close has lasted past the deadline (2 s), has shown that it does not
// answer root: it is aborted whoever owns it. Where the wait names none (a
// file of a stacking file system, such as an overlay in the sender's own
// namespace, or a socket's queue), those its sending accounts owned when the
// wait began and that have a request waiting are aborted once it has lasted
// 2 s, in whatever namespace they mounted them, as themselves or as ids
// /etc/subuid delegates to them (which newuidmap lets them map); then never
// another owner's file system, nor one the account mounted later, nor root's
// beyond the one a root client's own file names.
//
// What this costs never grows with the connections there are until a wait is
// stuck: when one begins, only the few newest connections are noted (the
// control folder lists them newest first, in the order the kernel made them,
// which no owner can change). Once a wait has passed its deadline, the table
// is listed once for it, on a thread of its own that no request, accept or
// holder waits on; the connections found then are looked at again, a bounded
// number a round, for as long as the wait lasts.
namespace sorvane::helperd::FuseConnections {

using Clock = std::chrono::steady_clock;

// Async-signal-safe: the connection (its number under the control folder) of
// the file system `fd` is on, or 0. A mask of nothing asks no server, not even
// one that refuses root its attributes.
unsigned of(int fd);

// The account that owns `connection` (the user_id it was mounted with), and how
// many of its requests wait for an answer.
std::optional<uid_t> owner(unsigned connection);
long waiting(unsigned connection);
// Writes "1" to its abort file.
bool abort(unsigned connection);

// Mounts the control file system where the system did not (as root).
void mountControl();

// A connection a wait may be on, with the account that sent what waits on it.
// One the waiting process said it waits on itself (`shown`) has shown, once
// the wait is stuck, that it does not answer root: it is aborted whoever owns
// it. Any other only when its sender owns it.
struct Candidate {
    unsigned connection = 0;
    uid_t sender = uid_t(-1);
    bool shown = false;
    // Its control folder's inode where known: once it has ended, its number
    // goes to the next FUSE mount, anyone's, which is never taken for it.
    ino_t folder = 0;
    bool operator==(const Candidate&) const = default;
};
void add(std::vector<Candidate>& candidates, Candidate one);

// Where the table's newest connections stood at a moment: a few entries read
// from its head, whatever its length.
struct Mark {
    struct Entry {
        unsigned connection = 0;
        ino_t folder = 0;
    };
    std::array<Entry, 16> newest {};
    int count = 0;
    // Those were all the connections there were.
    bool whole = false;
    // The table could be read.
    bool known = false;
};
Mark mark();

// Of a listing (newest first), the position from which every entry existed
// when `mark` was taken: past the newest of its entries still there. The
// listing's length when none did (nothing existed then), and 0 when that
// cannot be told (the mark's entries are all gone and there were more).
size_t olderFrom(const std::vector<Mark::Entry>& listing, const Mark& mark);

enum class Waiter { close, holder };

// One wait of the daemon's, watched while the object lives: since `since`, on
// `candidates`, and (for `accounts`, root aside) on what they owned as `mark`
// saw the table.
class Wait {
public:
    Wait() = default;
    Wait(Waiter who, std::vector<Candidate> candidates, std::vector<uid_t> accounts, const Mark& mark,
         Clock::time_point since = Clock::now());
    ~Wait();
    Wait(Wait&& other) noexcept;
    Wait& operator=(Wait&& other) noexcept;
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;
    bool active() const { return m_id != 0; }
    // Something more it may be on (a killed holder's late report).
    void add(Candidate candidate);
    // From `since` on, the waiter waits on `connection` alone, which it named
    // itself; 0: on what names no connection (a stacking file system's file, a
    // socket's queue), where only what its accounts owned at the mark is looked at.
    void step(unsigned connection, Clock::time_point since = Clock::now());

private:
    unsigned long m_id = 0;
};

// Starts the thread that aborts what stuck waits are on (once).
void start();

// At a stop: one round over every wait there is that has lasted `after`. How
// many waits on closes are left.
size_t abortForEveryWait(Clock::duration after);

} // namespace sorvane::helperd::FuseConnections
