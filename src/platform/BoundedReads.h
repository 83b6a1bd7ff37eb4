#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sorvane::platform {

// Reads that may wait on another process, run where a wait costs only that one
// entry. Some /proc entries of a process (stat, exe, io, smaps_rollup, wchan)
// wait for as long as the process sits in an exec whose close of a file waits
// on a silent FUSE or network server; such a wait cannot be cancelled.
//
// The reads run on a few threads of their own, never a task pool's, so the
// callers (pool threads and the GUI thread among them) wait on nothing queued
// behind themselves. A read that has not answered within the deadline is left
// out of this call and its thread is given up as stuck: its key is skipped by
// every later call until that read answers, and the stuck threads are bounded;
// once the bound is reached, no new stuck read is started and the reads that
// have no live thread are left out. Threads are detached: exit never waits for
// one.
//
// Owners: a read names whose process it reads (admit) before its part that may
// wait. The processes of other accounts than this process's own share a few
// threads, and each account at most two of them, stuck or reading: once an
// account holds its share in stuck reads, its further reads are refused at
// once. So no account's stuck processes can take the threads that this
// account's own reads need, and they cost a call one deadline at most.
namespace BoundedReads {

// How long one read may take before it is left out.
constexpr std::chrono::milliseconds deadline {300};
// At most this many reader threads, stuck ones included: as many as read side
// by side (one per CPU this process may use) and eight more, so that a few
// stuck reads leave the rest their speed.
int maximumThreads();

// Runs read(i) for every i below keys.size() whose key (a process identifier)
// is not known to be stuck, and returns which reads answered within the
// deadline. `read` may outlive this call on a stuck thread, so it must own
// whatever it touches (capture a shared result store by value) and write only
// its own index. May be called from any thread, concurrently.
std::vector<bool> run(const std::vector<std::int64_t>& keys, std::function<void(size_t)> read,
                      std::chrono::milliseconds limit = deadline);

// Called by a read, before its part that may wait, with the owner of the
// process it reads. False when that part must not be started: the key is
// known to be stuck, or the reads of another account's processes hold their
// share of threads in stuck reads. May wait up to one deadline for a share to
// free. Outside a read it admits everything.
bool admit(std::uint32_t owner);

// The threads now stuck in a read, and whether a key is known to be stuck.
int stuckThreads();
bool isStuck(std::int64_t key);
// The owner that the stuck read of this key named; absent when it named none
// or the key is not stuck.
std::optional<std::uint32_t> stuckOwner(std::int64_t key);
// The threads that reads of other accounts' processes may hold at once, and
// those of any one such account.
constexpr int othersThreads = 4;
constexpr int ownerThreads = 2;

} // namespace BoundedReads
} // namespace sorvane::platform
