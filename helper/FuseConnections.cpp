#include "FuseConnections.h"
#include "DaemonLog.h"
#include "platform/FileNames.h"
#include "platform/SystemLocations.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace sorvane::helperd::FuseConnections {

namespace {

constexpr char table[] = "/sys/fs/fuse/connections";
// How long a wait may last before what it may be on is aborted; how often a
// stuck wait is looked at again, and how many of its connections at most each
// time; how many entries a listing reads at most.
constexpr auto stuckAfter = std::chrono::seconds(2);
constexpr auto round = std::chrono::milliseconds(50);
constexpr size_t looksPerRound = 1024;
constexpr size_t mostListed = 1 << 20;

void log(const char* text)
{
    DaemonLog::line(text);
}

// A connection's folder name, as its number.
bool number(const char* name, unsigned* connection)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(name, &end, 10);
    if (errno != 0 || !end || end == name || *end != '\0' || value == 0 || value > ~0U)
        return false;
    *connection = unsigned(value);
    return true;
}

void folderOf(unsigned connection, const char* file, char* path, size_t size)
{
    std::snprintf(path, size, "%s/%u%s%s", table, connection, file ? "/" : "", file ? file : "");
}

// An account's connection as the one listing of a stuck wait found it: its
// control folder's inode tells it from a later mount given the same number.
struct Owned {
    Candidate candidate;
    ino_t folder = 0;
};

// Whether `one` is still the connection found, owned by its sender (or shown
// not to answer root), with a request waiting; then aborted.
bool abortIfWaiting(const Candidate& one, ino_t folder = 0)
{
    char path[96];
    folderOf(one.connection, nullptr, path, sizeof(path));
    struct stat info {};
    if (!folder)
        folder = one.folder;
    if (one.connection == 0 || ::stat(path, &info) != 0 || (!one.shown && info.st_uid != one.sender) ||
        (folder && info.st_ino != folder))
        return false;
    return waiting(one.connection) > 0 && abort(one.connection);
}

struct Waiting {
    // Set when the wait begins; `candidates` grows under the registry's lock.
    Waiter who = Waiter::close;
    Clock::time_point since;
    Mark mark;
    std::vector<Candidate> candidates;
    std::vector<uid_t> accounts;
    // Cleared once the waiter named the connection it waits on: its accounts'
    // own connections count only while what it waits on names none.
    bool byAccounts = true;
    // The sweeping round's own, one round at a time.
    bool listed = false;
    std::vector<Owned> owned;
    size_t next = 0;
    bool logged = false;
};

struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<unsigned long, std::shared_ptr<Waiting>> waits;
    unsigned long nextId = 0;
    // One sweeping round at a time: the thread's, or a stop's.
    std::mutex sweeping;
};

Registry& registry()
{
    static Registry* const shared = new Registry;
    return *shared;
}

std::once_flag started;

// The whole table, newest first, at most `mostListed` entries.
std::vector<Mark::Entry> listAll()
{
    std::vector<Mark::Entry> listing;
    DIR* folder = ::opendir(table);
    if (!folder)
        return listing;
    while (const dirent* entry = ::readdir(folder)) {
        if (listing.size() >= mostListed)
            break;
        unsigned connection = 0;
        if (number(entry->d_name, &connection))
            listing.push_back({connection, ino_t(entry->d_ino)});
    }
    ::closedir(folder);
    return listing;
}

// Ids the administrator delegated to an account: in a user namespace of its
// own (newuidmap) it mounts FUSE as any of them, so their connections are as
// much its own as those it mounts as itself.
struct Delegated {
    uid_t first = 0;
    uid_t count = 0;
    bool holds(uid_t id) const { return id >= first && id - first < count; }
};

// The account's name, or empty.
std::string accountName(uid_t account)
{
    passwd entry {};
    passwd* found = nullptr;
    std::vector<char> buffer(16 * 1024);
    if (::getpwuid_r(account, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return found->pw_name;
    return {};
}

// Whether a line's owner field (a name or a number: newuidmap takes either)
// is `account`; its name is asked of the user database once, when a line
// names one.
bool ownerIs(const std::string& field, uid_t account, std::optional<std::string>& name)
{
    if (field.empty())
        return false;
    if (std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return field.size() <= 10 && std::strtoull(field.c_str(), nullptr, 10) == account;
    if (!name)
        name = accountName(account);
    return *name == field;
}

// What /etc/subuid delegates to `accounts`, root's own ids aside. Read only
// for a wait that is stuck, once; lines past a sane length are skipped.
std::vector<Delegated> delegatedTo(const std::vector<uid_t>& accounts)
{
    std::vector<Delegated> ranges;
    static const std::string path =
        platform::FileNames::encode(platform::SystemLocations::path(QStringLiteral("/etc/subuid"))).toStdString();
    FILE* file = std::fopen(path.c_str(), "re");
    if (!file)
        return ranges;
    std::vector<std::optional<std::string>> names(accounts.size());
    constexpr size_t mostRanges = 4096;
    char line[512];
    bool partial = false;
    while (ranges.size() < mostRanges && std::fgets(line, sizeof(line), file)) {
        const size_t length = std::strlen(line);
        const bool whole = length > 0 && line[length - 1] == '\n';
        const bool skip = partial;
        partial = !whole && !std::feof(file);
        if (skip || partial)
            continue;
        const char* first = std::strchr(line, ':');
        const char* second = first ? std::strchr(first + 1, ':') : nullptr;
        if (!second)
            continue;
        char* end = nullptr;
        errno = 0;
        const unsigned long long start = std::strtoull(first + 1, &end, 10);
        if (errno != 0 || end != second || end == first + 1)
            continue;
        const unsigned long long count = std::strtoull(second + 1, &end, 10);
        if (errno != 0 || end == second + 1 || (*end != '\n' && *end != '\0') || count == 0 || start == 0 ||
            start + count - 1 > 0xFFFFFFFEull)
            continue;
        const std::string owner(line, size_t(first - line));
        for (size_t i = 0; i < accounts.size(); ++i) {
            if (ownerIs(owner, accounts[i], names[i])) {
                ranges.push_back({uid_t(start), uid_t(count)});
                break;
            }
        }
    }
    std::fclose(file);
    return ranges;
}

// What a stuck wait's accounts owned, themselves or through ids delegated to
// them, root aside, when its mark was taken.
std::vector<Owned> ownedAtMark(const std::vector<Mark::Entry>& listing, const Waiting& wait)
{
    std::vector<Owned> owned;
    const std::vector<Delegated> delegated = delegatedTo(wait.accounts);
    for (size_t i = olderFrom(listing, wait.mark); i < listing.size(); ++i) {
        char path[96];
        folderOf(listing[i].connection, nullptr, path, sizeof(path));
        struct stat info {};
        if (::stat(path, &info) == 0 && info.st_ino == listing[i].folder && info.st_uid != 0 &&
            (std::find(wait.accounts.begin(), wait.accounts.end(), info.st_uid) != wait.accounts.end() ||
             std::any_of(delegated.begin(), delegated.end(), [&](const Delegated& ids) { return ids.holds(info.st_uid); })))
            owned.push_back({{listing[i].connection, info.st_uid}, listing[i].folder});
    }
    return owned;
}

// Looks at up to `looksPerRound` of what `wait` may be on (its candidates
// first, then where the last round left its owned connections) and aborts
// those with a request waiting; how many.
size_t abortSome(Waiting& wait, const std::vector<Candidate>& candidates, bool byAccounts)
{
    size_t aborted = 0;
    size_t looks = 0;
    for (; looks < candidates.size() && looks < looksPerRound; ++looks)
        aborted += abortIfWaiting(candidates[looks]) ? 1 : 0;
    for (size_t i = 0; byAccounts && i < wait.owned.size() && looks < looksPerRound; ++i, ++looks) {
        wait.next %= wait.owned.size();
        const Owned& one = wait.owned[wait.next++];
        aborted += abortIfWaiting(one.candidate, one.folder) ? 1 : 0;
    }
    return aborted;
}

void logAborted(Waiting& wait, size_t aborted)
{
    if (wait.logged || aborted == 0)
        return;
    wait.logged = true;
    char line[200];
    if (wait.who == Waiter::holder)
        std::snprintf(line, sizeof(line),
                      "A process holding what peers left behind did not end; aborted %zu FUSE connections it waited "
                      "on, or its senders own, with requests waiting.",
                      aborted);
    else
        std::snprintf(line, sizeof(line),
                      "A close of a peer's file did not return; aborted %zu FUSE connections its sender owns.", aborted);
    log(line);
}

// One round over the waits that are due (all of them with `everyWait`): what
// they need is copied under the lock, and everything else is done without it.
void sweepRound(Clock::duration after)
{
    Registry& shared = registry();
    const std::lock_guard round(shared.sweeping);
    struct Due {
        std::shared_ptr<Waiting> wait;
        std::vector<Candidate> candidates;
        bool byAccounts;
    };
    std::vector<Due> due;
    {
        const std::lock_guard lock(shared.mutex);
        const Clock::time_point now = Clock::now();
        for (const auto& [id, wait] : shared.waits) {
            if (now - wait->since >= after)
                due.push_back({wait, wait->candidates, wait->byAccounts});
        }
    }
    // The table is listed once for a wait, when it is first found stuck.
    std::optional<std::vector<Mark::Entry>> listing;
    for (auto& [wait, candidates, byAccounts] : due) {
        if (!wait->listed && byAccounts) {
            if (!wait->accounts.empty()) {
                if (!listing)
                    listing = listAll();
                wait->owned = ownedAtMark(*listing, *wait);
            }
            wait->listed = true;
        }
        logAborted(*wait, abortSome(*wait, candidates, byAccounts));
    }
}

void sweep()
{
    Registry& shared = registry();
    std::unique_lock lock(shared.mutex);
    for (;;) {
        if (shared.waits.empty()) {
            shared.changed.wait(lock);
            continue;
        }
        Clock::time_point due = Clock::time_point::max();
        for (const auto& [id, wait] : shared.waits)
            due = std::min(due, wait->since + stuckAfter);
        if (due > Clock::now()) {
            shared.changed.wait_until(lock, due);
            continue;
        }
        lock.unlock();
        sweepRound(stuckAfter);
        std::this_thread::sleep_for(round);
        lock.lock();
    }
}

} // namespace

unsigned of(int fd)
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
    size_t at = sizeof(table) - 1;
    std::memcpy(path, table, at);
    path[at++] = '/';
    while (count > 0)
        path[at++] = digits[--count];
    path[at] = '\0';
    return ::access(path, F_OK) == 0 ? info.stx_dev_minor : 0;
}

std::optional<uid_t> owner(unsigned connection)
{
    char path[96];
    folderOf(connection, nullptr, path, sizeof(path));
    struct stat info {};
    if (connection == 0 || ::stat(path, &info) != 0)
        return std::nullopt;
    return info.st_uid;
}

long waiting(unsigned connection)
{
    char path[96];
    folderOf(connection, "waiting", path, sizeof(path));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[32] {};
    const ssize_t got = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    return got > 0 ? std::strtol(text, nullptr, 10) : 0;
}

bool abort(unsigned connection)
{
    if (connection == 0)
        return false;
    char path[96];
    folderOf(connection, "abort", path, sizeof(path));
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, "1", 1) == 1;
    ::close(fd);
    return written;
}

void mountControl()
{
    struct statfs info {};
    constexpr long fuseControlMagic = 0x65735543;
    if (::statfs(table, &info) == 0 && info.f_type == fuseControlMagic)
        return;
    if (::mount("fusectl", table, "fusectl", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0 && errno != EBUSY)
        log("The FUSE control file system could not be mounted; a stuck FUSE file cannot be let go.");
}

void add(std::vector<Candidate>& candidates, Candidate one)
{
    if (one.connection && std::find(candidates.begin(), candidates.end(), one) == candidates.end())
        candidates.push_back(one);
}

Mark mark()
{
    Mark taken;
    const int folder = ::open(table, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return taken;
    // "." and ".." come first; a connection's entry takes 32 bytes at most.
    constexpr size_t entryAtMost = 32;
    alignas(8) char buffer[(2 + taken.newest.size()) * entryAtMost];
    const ssize_t got = ::getdents64(folder, buffer, sizeof(buffer));
    // Whole only when every entry there was is noted: none left out of the
    // buffer, and nothing after it (a further read finds the end).
    bool leftOut = false;
    if (got >= 0) {
        taken.known = true;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            unsigned connection = 0;
            if (number(entry->d_name, &connection)) {
                if (taken.count < int(taken.newest.size()))
                    taken.newest[size_t(taken.count++)] = {connection, ino_t(entry->d_ino)};
                else
                    leftOut = true;
            }
            at += entry->d_reclen;
        }
        taken.whole = !leftOut && (got == 0 || ::getdents64(folder, buffer, sizeof(buffer)) == 0);
    }
    ::close(folder);
    return taken;
}

size_t olderFrom(const std::vector<Mark::Entry>& listing, const Mark& mark)
{
    if (!mark.known)
        return 0;
    // New connections come first: the first entry of the mark still there is
    // where those that existed begin.
    for (size_t i = 0; i < listing.size(); ++i) {
        for (int j = 0; j < mark.count; ++j) {
            if (listing[i].connection == mark.newest[size_t(j)].connection && listing[i].folder == mark.newest[size_t(j)].folder)
                return i;
        }
    }
    return mark.whole ? listing.size() : 0;
}

Wait::Wait(Waiter who, std::vector<Candidate> candidates, std::vector<uid_t> accounts, const Mark& mark, Clock::time_point since)
{
    auto wait = std::make_shared<Waiting>();
    wait->who = who;
    wait->since = since;
    wait->mark = mark;
    wait->candidates = std::move(candidates);
    wait->accounts = std::move(accounts);
    Registry& shared = registry();
    bool first = false;
    {
        const std::lock_guard lock(shared.mutex);
        m_id = ++shared.nextId;
        first = shared.waits.empty();
        shared.waits.emplace(m_id, std::move(wait));
    }
    // Only a sweeper with nothing to do sleeps without a deadline.
    if (first)
        shared.changed.notify_one();
}

Wait::~Wait()
{
    if (!m_id)
        return;
    Registry& shared = registry();
    const std::lock_guard lock(shared.mutex);
    shared.waits.erase(m_id);
}

Wait::Wait(Wait&& other) noexcept : m_id(std::exchange(other.m_id, 0)) {}

Wait& Wait::operator=(Wait&& other) noexcept
{
    if (this != &other) {
        this->~Wait();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void Wait::add(Candidate candidate)
{
    if (!m_id)
        return;
    Registry& shared = registry();
    const std::lock_guard lock(shared.mutex);
    if (const auto found = shared.waits.find(m_id); found != shared.waits.end())
        FuseConnections::add(found->second->candidates, candidate);
}

void Wait::step(unsigned connection, Clock::time_point since)
{
    if (!m_id)
        return;
    // Noted while the waiter still holds files of it, so the number is still
    // this connection's: the sweep may come after it ended and the number went
    // to a new mount.
    ino_t folder = 0;
    if (connection) {
        char path[96];
        folderOf(connection, nullptr, path, sizeof(path));
        struct stat info {};
        if (::stat(path, &info) == 0)
            folder = info.st_ino;
    }
    Registry& shared = registry();
    {
        const std::lock_guard lock(shared.mutex);
        const auto found = shared.waits.find(m_id);
        if (found == shared.waits.end())
            return;
        Waiting& wait = *found->second;
        wait.since = since;
        wait.byAccounts = connection == 0;
        wait.candidates.clear();
        if (connection)
            wait.candidates.push_back({connection, uid_t(-1), true, folder});
    }
    shared.changed.notify_one();
}

void start()
{
    std::call_once(started, [] {
        try {
            std::thread(sweep).detach();
        } catch (const std::system_error&) {
            log("No thread could be started to abort what stuck waits are on.");
        }
    });
}

size_t abortForEveryWait(Clock::duration after)
{
    sweepRound(after);
    Registry& shared = registry();
    const std::lock_guard lock(shared.mutex);
    return size_t(std::count_if(shared.waits.begin(), shared.waits.end(),
                                [](const auto& entry) { return entry.second->who == Waiter::close; }));
}

} // namespace sorvane::helperd::FuseConnections
