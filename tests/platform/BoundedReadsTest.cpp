#include "platform/BoundedReads.h"
#include "support/IsolatedEnvironment.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unistd.h>

using namespace sorvane::platform;
using sorvane::test::waitUntil;

namespace {

using namespace std::chrono_literals;

// Holds the reads that pass it until opened, as a silent server holds a read of
// a process stuck in exec.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void pass()
    {
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
};

// Keys far from any process identifier, distinct per test.
std::vector<std::int64_t> keys(std::int64_t first, int count)
{
    std::vector<std::int64_t> result;
    for (int i = 0; i < count; ++i)
        result.push_back(first + i);
    return result;
}

} // namespace

TEST(BoundedReadsTest, AReadThatWaitsIsLeftOutAndSkippedUntilItAnswers)
{
    const auto gate = std::make_shared<Gate>();
    const auto values = std::make_shared<std::vector<int>>(5, -1);
    const auto startedWaiting = std::make_shared<std::atomic<int>>(0);
    const auto read = [gate, values, startedWaiting](size_t index) {
        if (index == 2) {
            ++*startedWaiting;
            gate->pass();
        }
        (*values)[index] = int(index) * 10;
    };
    const auto readKeys = keys(1'000'000'000, 5);

    EXPECT_EQ(BoundedReads::run(readKeys, read, 100ms), (std::vector<bool> {true, true, false, true, true}));
    for (size_t index : {0, 1, 3, 4})
        EXPECT_EQ((*values)[index], int(index) * 10);
    EXPECT_TRUE(BoundedReads::isStuck(readKeys[2]));
    EXPECT_GE(BoundedReads::stuckThreads(), 1);

    // A later call starts no second read of the stuck entry and does not wait for it.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(BoundedReads::run(readKeys, read, 10s), (std::vector<bool> {true, true, false, true, true}));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_EQ(startedWaiting->load(), 1);

    // Once it answers, the entry is read again.
    gate->release();
    ASSERT_TRUE(waitUntil([&] { return !BoundedReads::isStuck(readKeys[2]); }));
    EXPECT_EQ(BoundedReads::run(readKeys, read, 10s), std::vector<bool>(5, true));
    EXPECT_EQ(startedWaiting->load(), 2);
}

TEST(BoundedReadsTest, StuckThreadsAreBoundedAndEveryCallStillReturns)
{
    const auto gate = std::make_shared<Gate>();
    const auto started = std::make_shared<std::atomic<int>>(0);
    const auto waiting = [gate, started](size_t) {
        ++*started;
        gate->pass();
    };
    const int count = BoundedReads::maximumThreads() + 4;
    EXPECT_EQ(BoundedReads::run(keys(2'000'000'000, count), waiting, 50ms), std::vector<bool>(size_t(count), false));
    EXPECT_EQ(BoundedReads::stuckThreads(), BoundedReads::maximumThreads());
    EXPECT_EQ(started->load(), BoundedReads::maximumThreads()) << "no read starts past the bound";

    // With every thread stuck, reads are left out at once rather than queued.
    const auto answering = [](size_t) {};
    EXPECT_EQ(BoundedReads::run(keys(2'100'000'000, 2), answering, 10s), std::vector<bool>(2, false));

    gate->release();
    ASSERT_TRUE(waitUntil([] { return BoundedReads::stuckThreads() == 0; }));
    EXPECT_EQ(BoundedReads::run(keys(2'100'000'000, 2), answering, 10s), std::vector<bool>(2, true));
}

// Reads of other accounts' processes that wait for good hold no more than
// their share of the threads, each account its own smaller share; their
// further reads are refused, and this account's own reads all still run.
TEST(BoundedReadsTest, OtherAccountsStuckReadsHoldOnlyTheirShare)
{
    const auto gate = std::make_shared<Gate>();
    constexpr int accounts = 5;
    constexpr int perAccount = 10;
    const auto admitted = std::make_shared<std::vector<std::atomic<bool>>>(size_t(accounts * perAccount));
    const auto ownerOf = [](size_t index) { return std::uint32_t(4'000'000'000u + index / perAccount); };
    const auto waiting = [gate, admitted, ownerOf](size_t index) {
        if (!BoundedReads::admit(ownerOf(index)))
            return;
        (*admitted)[index] = true;
        gate->pass();
    };
    const auto readKeys = keys(3'000'000'000, accounts * perAccount);
    BoundedReads::run(readKeys, waiting, 50ms);

    int stuck = 0;
    for (int account = 0; account < accounts; ++account) {
        int held = 0;
        for (int i = 0; i < perAccount; ++i)
            held += (*admitted)[size_t(account * perAccount + i)] ? 1 : 0;
        EXPECT_LE(held, BoundedReads::ownerThreads) << "account " << account;
        stuck += held;
    }
    EXPECT_GT(stuck, 0);
    EXPECT_LE(stuck, BoundedReads::othersThreads);
    EXPECT_EQ(BoundedReads::stuckThreads(), stuck);
    // The stuck keys name their owner, so a reader of one account's
    // processes can tell them from its own.
    for (size_t index = 0; index < readKeys.size(); ++index) {
        if ((*admitted)[index])
            EXPECT_EQ(BoundedReads::stuckOwner(readKeys[index]), ownerOf(index));
    }

    // A second call refuses them at once and starts no read that waits.
    BoundedReads::run(readKeys, waiting, 10s);
    EXPECT_EQ(BoundedReads::stuckThreads(), stuck);

    // This account's own reads, more than every thread at once, all answer.
    const int own = 2 * BoundedReads::maximumThreads();
    const auto answering = [](size_t) { EXPECT_TRUE(BoundedReads::admit(::getuid())); };
    EXPECT_EQ(BoundedReads::run(keys(3'100'000'000, own), answering, 10s), std::vector<bool>(size_t(own), true));

    gate->release();
    ASSERT_TRUE(waitUntil([] { return BoundedReads::stuckThreads() == 0; }));
}
