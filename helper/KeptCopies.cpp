#include "KeptCopies.h"

#include "Peer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <linux/kcmp.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sorvane::helperd::KeptCopies {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto idleLimit = std::chrono::seconds(1);
constexpr size_t perPerson = 4;
constexpr size_t inAll = 16;
// A person's copies waiting for their closing thread, beyond which nothing
// more is kept for them.
constexpr size_t closingPerPerson = 4;

struct Copy {
    uid_t uid;
    pid_t pid;
    int number;
    int fd;
    Clock::time_point served;
};

struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Copy> copies;
    // Each person's copies let go, and the people whose closing thread runs.
    std::map<uid_t, std::vector<int>> closing;
    std::set<uid_t> closers;
    bool sweeping = false;
};

// False once the kernel turns out to have no way to compare open files
// (kcmp): then nothing is kept.
std::atomic<bool> comparable {true};

// Never destroyed: its threads may outlive static destruction.
State& state()
{
    static State* const shared = new State;
    return *shared;
}

bool sameOpenFile(pid_t first, int firstFd, pid_t second, int secondFd)
{
    const long compared = ::syscall(SYS_kcmp, first, second, KCMP_FILE, firstFd, secondFd);
    if (compared < 0 && errno == ENOSYS)
        comparable = false;
    return compared == 0;
}

// Closes `uid`'s copies that were let go, on a thread of that person's alone;
// ends once none is left.
void closeFor(uid_t uid)
{
    State& kept = state();
    std::unique_lock lock(kept.lock);
    for (;;) {
        const auto mine = kept.closing.find(uid);
        if (mine == kept.closing.end() || mine->second.empty()) {
            kept.closing.erase(uid);
            kept.closers.erase(uid);
            return;
        }
        const std::vector<int> fds = std::exchange(mine->second, {});
        lock.unlock();
        for (int fd : fds)
            ::close(fd);
        lock.lock();
    }
}

// Under the lock: starts a closing thread for each person with copies let go
// and none running. One that cannot start now is tried again on the next.
void startClosers(State& kept)
{
    for (const auto& [uid, fds] : kept.closing) {
        if (fds.empty() || kept.closers.contains(uid))
            continue;
        try {
            std::thread(closeFor, uid).detach();
            kept.closers.insert(uid);
        } catch (const std::system_error&) {
        }
    }
}

// Under the lock: `copy` goes to its person's closing thread.
void letGo(State& kept, const Copy& copy)
{
    kept.closing[copy.uid].push_back(copy.fd);
    startClosers(kept);
}

// Lets copies go a second after the last read they served; sleeps while none
// is kept. It closes nothing itself.
void sweep()
{
    State& kept = state();
    std::unique_lock lock(kept.lock);
    for (;;) {
        startClosers(kept);
        if (kept.copies.empty()) {
            // Looked at again later where a closing thread could not start.
            if (kept.closing.size() > kept.closers.size())
                kept.changed.wait_for(lock, idleLimit);
            else
                kept.changed.wait(lock);
            continue;
        }
        const auto oldest = std::min_element(kept.copies.begin(), kept.copies.end(),
                                             [](const Copy& a, const Copy& b) { return a.served < b.served; });
        if (kept.changed.wait_until(lock, oldest->served + idleLimit) == std::cv_status::no_timeout)
            continue;
        const auto now = Clock::now();
        std::erase_if(kept.copies, [&](const Copy& copy) {
            if (now < copy.served + idleLimit)
                return false;
            letGo(kept, copy);
            return true;
        });
    }
}

// Under the lock: makes room for one more copy of `uid`'s, the least recently
// served going first.
void makeRoom(State& kept, uid_t uid)
{
    const auto evictOldest = [&](auto&& counts) {
        auto oldest = kept.copies.end();
        for (auto it = kept.copies.begin(); it != kept.copies.end(); ++it) {
            if (counts(*it) && (oldest == kept.copies.end() || it->served < oldest->served))
                oldest = it;
        }
        if (oldest != kept.copies.end()) {
            letGo(kept, *oldest);
            kept.copies.erase(oldest);
        }
    };
    const auto persons = [&](const Copy& one) { return one.uid == uid; };
    while (size_t(std::count_if(kept.copies.begin(), kept.copies.end(), persons)) >= perPerson)
        evictOldest(persons);
    while (kept.copies.size() >= inAll)
        evictOldest([](const Copy&) { return true; });
}

} // namespace

int reuse(const Peer& peer, int number)
{
    State& kept = state();
    int copy = -1;
    {
        const std::lock_guard lock(kept.lock);
        for (const Copy& one : kept.copies) {
            if (one.uid == peer.uid() && one.pid == peer.pid() && one.number == number) {
                copy = ::fcntl(one.fd, F_DUPFD_CLOEXEC, 0);
                break;
            }
        }
    }
    if (copy < 0)
        return -1;
    // The same open file, not merely the same inode: the peer still holds what
    // was checked, opened as it was. Asked by number, so it counts only while
    // the peer still lives after the answer (a number is not reused before).
    if (sameOpenFile(peer.pid(), number, ::getpid(), copy) && peer.alive())
        return copy;
    ::close(copy);
    return -1;
}

void served(const Peer& peer, int number, int fd)
{
    detail::served(peer.uid(), peer.pid(), number, fd);
}

namespace detail {

void served(uid_t uid, pid_t pid, int number, int fd)
{
    // A read-only regular file alone: a close of a writable one may write back.
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (!comparable || flags < 0 || (flags & O_PATH) || (flags & O_ACCMODE) != O_RDONLY || ::fstat(fd, &info) != 0 ||
        !S_ISREG(info.st_mode))
        return;
    State& kept = state();
    int unkept = -1;
    {
        const std::lock_guard lock(kept.lock);
        const auto same = std::find_if(kept.copies.begin(), kept.copies.end(), [&](const Copy& one) {
            return one.uid == uid && one.pid == pid && one.number == number;
        });
        if (same != kept.copies.end()) {
            if (sameOpenFile(::getpid(), same->fd, ::getpid(), fd)) {
                same->served = Clock::now();
                return;
            }
            letGo(kept, *same);
            kept.copies.erase(same);
        }
        if (const auto mine = kept.closing.find(uid); mine != kept.closing.end() && mine->second.size() >= closingPerPerson)
            return;
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            return;
        makeRoom(kept, uid);
        if (!kept.sweeping) {
            // Under a task limit there may be no thread to sweep: nothing is kept.
            try {
                std::thread(sweep).detach();
                kept.sweeping = true;
            } catch (const std::system_error&) {
                unkept = copy;
            }
        }
        if (kept.sweeping)
            kept.copies.push_back({uid, pid, number, copy, Clock::now()});
    }
    kept.changed.notify_one();
    // Not the last reference: the caller still holds the file.
    if (unkept >= 0)
        ::close(unkept);
}

} // namespace detail

} // namespace sorvane::helperd::KeptCopies
