#include "platform/BoundedReads.h"

#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace sorvane::platform::BoundedReads {

namespace {

using Clock = std::chrono::steady_clock;

enum class State : unsigned char { queued, running, answered, leftOut };

// One call's reads; shared with the threads, which may hold it past the call.
struct Batch {
    std::function<void(size_t)> read;
    std::vector<std::int64_t> keys;
    std::vector<State> states;
    std::vector<Clock::time_point> started;
    // Indices being read now: a handful, however long the batch.
    std::vector<size_t> running;
    size_t next = 0;
    size_t open = 0;
};

// Threads beyond those reading side by side, to replace stuck ones.
constexpr int spareThreads = 8;

// An idle thread ends after this long without work.
constexpr auto idleLife = std::chrono::seconds(10);

struct Readers {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable progress;
    std::deque<std::shared_ptr<Batch>> queue;
    int threads = 0;
    int idle = 0;
    int stuck = 0;
    std::unordered_map<std::int64_t, int> stuckKeys;
    // Reads side by side, one per CPU this process may use: the footprint
    // reads walk page tables in the kernel.
    const int parallel = std::max(1, QThread::idealThreadCount());

    int live() const { return threads - stuck; }
    bool canStart() const { return threads < parallel + spareThreads; }

    void startThreads();
    void serve();
    void finish(Batch& batch, size_t index);
    void leaveOutQueued(const std::shared_ptr<Batch>& batch);
};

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
    if (batch.states[index] == State::leftOut) {
        // Given up as stuck earlier: this thread is live again and the key readable.
        --stuck;
        const auto key = stuckKeys.find(batch.keys[index]);
        if (key != stuckKeys.end() && --key->second == 0)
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
        batch->read(index);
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

} // namespace

std::vector<bool> run(const std::vector<std::int64_t>& keys, std::function<void(size_t)> read,
                      std::chrono::milliseconds limit)
{
    auto batch = std::make_shared<Batch>();
    batch->read = std::move(read);
    batch->keys = keys;
    batch->states.assign(keys.size(), State::queued);
    batch->started.resize(keys.size());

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
                // Its thread stays in the read; the key is skipped until it answers.
                batch->states[index] = State::leftOut;
                --batch->open;
                ++r.stuck;
                ++r.stuckKeys[batch->keys[index]];
                r.startThreads();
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

} // namespace sorvane::platform::BoundedReads
