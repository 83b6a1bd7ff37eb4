#include "platform/TaskPool.h"

#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace sorvane::platform;

// Every index runs once; a call made from inside a body runs all of its own
// indexes on that body's thread, so nested work never multiplies the threads.
TEST(TaskPoolTest, EveryIndexRunsOnceAndNestedCallsStayOnTheirThread)
{
    constexpr size_t outer = 64;
    constexpr size_t inner = 16;
    std::vector<std::atomic<int>> runs(outer * inner);
    std::atomic<int> foreignThreads {0};
    TaskPool::forEachIndex(outer, [&](size_t i) {
        const std::thread::id here = std::this_thread::get_id();
        TaskPool::forEachIndex(inner, [&](size_t j) {
            if (std::this_thread::get_id() != here)
                ++foreignThreads;
            ++runs[i * inner + j];
        });
    });
    for (size_t k = 0; k < runs.size(); ++k)
        EXPECT_EQ(runs[k].load(), 1) << k;
    EXPECT_EQ(foreignThreads.load(), 0);

    // Back outside any body, the caller shares its work with helpers again.
    if (QThread::idealThreadCount() > 1) {
        std::mutex lock;
        std::set<std::thread::id> threads;
        TaskPool::forEachIndex(64, [&](size_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const std::lock_guard locker(lock);
            threads.insert(std::this_thread::get_id());
        });
        EXPECT_GT(threads.size(), 1u);
    }
}
