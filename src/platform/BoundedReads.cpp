#include "platform/BoundedReads.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unistd.h>

namespace sorvane::platform::BoundedReads {

namespace {

using Clock = std::chrono::steady_clock;

// admitting: waits in admit() for a share of the threads; not timed meanwhile.
enum class State : unsigned char { queued, running, admitting, answered, leftOut };

// One call's reads; shared with the threads, which may hold it past the call.
struct Batch {
    std::function<void(size_t)> read;
    std::vector<std::int64_t> keys;
    std::vector<State> states;
    std::vector<Clock::time_point> started;
    // The owner each read named (noOwner: none yet), written by its thread
    // without the lock for this account's own; and whether it holds a share
    // of another account's.
    std::unique_ptr<std::atomic<std::int64_t>[]> owners;
    std::vector<unsigned char> shared;
    // Indices being read now: a handful, however long the batch.
    std::vector<size_t> running;
    size_t next = 0;
    size_t open = 0;
};

// Threads beyond those reading side by side, to replace stuck ones.
constexpr int spareThreads = 8;

// An idle thread ends after this long without work.
constexpr auto idleLife = std::chrono::seconds(10);

constexpr std::int64_t noOwner = -1;

std::optional<std::uint32_t> ownerOf(const Batch& batch, size_t index)
{
    const std::int64_t owner = batch.owners[index].load(std::memory_order_acquire);
    return owner == noOwner ? std::nullopt : std::optional<std::uint32_t>(std::uint32_t(owner));
}

// The threads that reads of one other account's processes hold.
struct Share {
    int held = 0;
    int stuck = 0;
};

struct StuckKey {
    int threads = 0;
    std::optional<std::uint32_t> owner;
};

struct Readers {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable progress;
    std::deque<std::shared_ptr<Batch>> queue;
    int threads = 0;
    int idle = 0;
    int stuck = 0;
    std::unordered_map<std::int64_t, StuckKey> stuckKeys;
    // Of other accounts' processes: per account, and in all.
    std::condition_variable shares;
    std::unordered_map<std::uint32_t, Share> others;
    int othersHeld = 0;
    int othersStuck = 0;
    const std::uint32_t person = ::getuid();
    // Reads side by side, one per CPU this process may use: the footprint
    // reads walk page tables in the kernel.
    const int parallel = std::max(1, QThread::idealThreadCount());

    int live() const { return threads - stuck; }
    bool canStart() const { return threads < parallel + spareThreads; }

    void startThreads();
    void serve();
    void finish(Batch& batch, size_t index);
    void leaveOutQueued(const std::shared_ptr<Batch>& batch);
    bool admit(std::unique_lock<std::mutex>& lock, Batch& batch, size_t index, std::uint32_t owner);
    void giveUp(Batch& batch, size_t index);
};

// The read this thread runs now, for admit().
thread_local Batch* currentBatch = nullptr;
thread_local size_t currentIndex = 0;

// Never destroyed: stuck threads may still touch it while the process exits.
Readers& readers()
{
    static Readers* const instance = new Readers;
    return *instance;
}

size_t queuedReads(const std::deque<std::shared_ptr<Batch>>& queue)
{
    size_t count = 0;
    for (const auto& batch : queue)
        count += batch->keys.size() - batch->next;
    return count;
}

void Readers::startThreads()
{
    // Enough live threads for the queued reads, up to `parallel`; a thread
    // given up as stuck is replaced while the bound allows.
    const size_t wanted = std::min(queuedReads(queue), size_t(parallel));
    while (size_t(idle) < wanted && live() < parallel && canStart()) {
        try {
            std::thread([this] { serve(); }).detach();
        } catch (const std::system_error&) {
            return;
        }
        ++threads;
        ++idle;
    }
}

void Readers::finish(Batch& batch, size_t index)
{
    batch.running.erase(std::find(batch.running.begin(), batch.running.end(), index));
    const bool givenUp = batch.states[index] == State::leftOut;
    if (batch.shared[index]) {
        const std::uint32_t owner = *ownerOf(batch, index);
        Share& share = others[owner];
        --share.held;
        --othersHeld;
        if (givenUp) {
            --share.stuck;
            --othersStuck;
        }
        if (share.held == 0)
            others.erase(owner);
        shares.notify_all();
    }
    if (givenUp) {
        // Given up as stuck earlier: this thread is live again and the key readable.
        --stuck;
        const auto key = stuckKeys.find(batch.keys[index]);
        if (key != stuckKeys.end() && --key->second.threads == 0)
            stuckKeys.erase(key);
        return;
    }
    batch.states[index] = State::answered;
    if (--batch.open == 0)
        progress.notify_all();
}

void Readers::serve()
{
    std::unique_lock lock(mutex);
    for (;;) {
        if (queue.empty()) {
            // Counted idle from its start, so a caller does not start a second
            // thread for work this one will take.
            if (!work.wait_for(lock, idleLife, [this] { return !queue.empty(); })) {
                --idle;
                --threads;
                return;
            }
        }
        const std::shared_ptr<Batch> batch = queue.front();
        const size_t index = batch->next++;
        if (batch->next == batch->keys.size())
            queue.pop_front();
        if (batch->states[index] != State::queued)
            continue;
        --idle;
        batch->states[index] = State::running;
        batch->started[index] = Clock::now();
        batch->running.push_back(index);
        lock.unlock();
        currentBatch = batch.get();
        currentIndex = index;
        batch->read(index);
        currentBatch = nullptr;
        lock.lock();
        finish(*batch, index);
        ++idle;
    }
}

void Readers::leaveOutQueued(const std::shared_ptr<Batch>& batch)
{
    for (size_t index = batch->next; index < batch->keys.size(); ++index) {
        if (batch->states[index] == State::queued) {
            batch->states[index] = State::leftOut;
            --batch->open;
        }
    }
    batch->next = batch->keys.size();
    queue.erase(std::remove(queue.begin(), queue.end(), batch), queue.end());
}

void Readers::giveUp(Batch& batch, size_t index)
{
    // Its thread stays in the read; the key is skipped until it answers.
    batch.states[index] = State::leftOut;
    --batch.open;
    ++stuck;
    StuckKey& key = stuckKeys[batch.keys[index]];
    ++key.threads;
    key.owner = ownerOf(batch, index);
    if (batch.shared[index]) {
        ++others[*key.owner].stuck;
        ++othersStuck;
        shares.notify_all();
    }
    startThreads();
}

bool Readers::admit(std::unique_lock<std::mutex>& lock, Batch& batch, size_t index, std::uint32_t owner)
{
    // Given up already (its first part took the whole deadline), or another
    // read of the key waits.
    if (batch.states[index] != State::running || stuckKeys.contains(batch.keys[index]))
        return false;
    for (;;) {
        const auto share = others.find(owner);
        const int held = share == others.end() ? 0 : share->second.held;
        const int stuckHere = share == others.end() ? 0 : share->second.stuck;
        // The share is taken by reads that wait for good: refused at once.
        if (stuckHere >= ownerThreads || othersStuck >= othersThreads) {
            batch.states[index] = State::running;
            return false;
        }
        if (held < ownerThreads && othersHeld < othersThreads) {
            ++others[owner].held;
            ++othersHeld;
            batch.shared[index] = 1;
            // Its deadline counts from here: the wait for a share was not its own.
            batch.states[index] = State::running;
            batch.started[index] = Clock::now();
            // Its caller times it from now.
            progress.notify_all();
            return true;
        }
        // The reads holding the share answer or are given up within a deadline.
        batch.states[index] = State::admitting;
        shares.wait(lock);
    }
}

} // namespace

bool admit(std::uint32_t owner)
{
    Batch* const batch = currentBatch;
    if (!batch)
        return true;
    batch->owners[currentIndex].store(owner, std::memory_order_release);
    Readers& r = readers();
    // This account's own reads take no lock: a stuck key was left out before
    // its read started, and they hold no share. Every read of a sample passes here.
    if (owner == r.person)
        return true;
    std::unique_lock lock(r.mutex);
    return r.admit(lock, *batch, currentIndex, owner);
}

std::vector<bool> run(const std::vector<std::int64_t>& keys, std::function<void(size_t)> read,
                      std::chrono::milliseconds limit)
{
    auto batch = std::make_shared<Batch>();
    batch->read = std::move(read);
    batch->keys = keys;
    batch->states.assign(keys.size(), State::queued);
    batch->started.resize(keys.size());
    batch->owners = std::make_unique<std::atomic<std::int64_t>[]>(keys.size());
    for (size_t index = 0; index < keys.size(); ++index)
        batch->owners[index].store(noOwner, std::memory_order_relaxed);
    batch->shared.assign(keys.size(), 0);

    Readers& r = readers();
    std::unique_lock lock(r.mutex);
    for (size_t index = 0; index < keys.size(); ++index) {
        if (r.stuckKeys.contains(keys[index]))
            batch->states[index] = State::leftOut;
        else
            ++batch->open;
    }
    if (batch->open > 0) {
        r.queue.push_back(batch);
        r.startThreads();
        r.work.notify_all();
    }
    while (batch->open > 0) {
        const auto now = Clock::now();
        auto wake = now + limit;
        for (size_t i = 0; i < batch->running.size();) {
            const size_t index = batch->running[i];
            if (batch->states[index] == State::running && now - batch->started[index] >= limit) {
                r.giveUp(*batch, index);
            } else if (batch->states[index] == State::running) {
                wake = std::min(wake, batch->started[index] + limit);
            }
            ++i;
        }
        // No thread left to read the rest, and none may be started.
        if (r.live() == 0 && !r.canStart())
            r.leaveOutQueued(batch);
        if (batch->open == 0)
            break;
        r.progress.wait_until(lock, wake);
    }
    // Reads given up on may still sit in the queue's front batch.
    if (batch->next < batch->keys.size())
        r.leaveOutQueued(batch);

    std::vector<bool> answered(keys.size());
    for (size_t index = 0; index < keys.size(); ++index)
        answered[index] = batch->states[index] == State::answered;
    return answered;
}

int maximumThreads()
{
    return readers().parallel + spareThreads;
}

int stuckThreads()
{
    Readers& r = readers();
    std::lock_guard lock(r.mutex);
    return r.stuck;
}

bool isStuck(std::int64_t key)
{
    Readers& r = readers();
    std::lock_guard lock(r.mutex);
    return r.stuckKeys.contains(key);
}

std::optional<std::uint32_t> stuckOwner(std::int64_t key)
{
    Readers& r = readers();
    std::lock_guard lock(r.mutex);
    const auto found = r.stuckKeys.find(key);
    return found == r.stuckKeys.end() ? std::nullopt : found->second.owner;
}

} // namespace sorvane::platform::BoundedReads
