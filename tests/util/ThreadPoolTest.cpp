/*
 * Runs tasks through a thread pool and task groups, and passes numbers through a bounded queue
 * between two threads. Results are checked once the pool is destroyed, the group has waited,
 * forEach has returned or the producer has joined.
 */
#include "util/ThreadPool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "util/BlockingQueue.hpp"
#include "util/TaskGroup.hpp"

namespace {

TEST(ThreadPoolTest, RunsEveryTaskAlsoWhenStoppedWithTasksLeft) {
    std::atomic<int> ran{0};
    {
        // Leaving the block destroys the pool, which must finish the queued tasks first; the
        // counter therefore outlives it.
        util::ThreadPool pool(3);
        for (int i = 0; i < 1000; ++i) pool.submit([&ran] { ++ran; });
    }
    EXPECT_EQ(ran, 1000);
    EXPECT_GE(util::ThreadPool::availableCores(), 1u);
}

TEST(ThreadPoolTest, ATaskGroupWaitsForAllAndBoundsWhatIsUnderWay) {
    util::ThreadPool pool(4);
    std::atomic<int> underWay{0};
    std::atomic<int> most{0};
    std::atomic<int> ran{0};
    {
        util::TaskGroup group(pool, 2);
        for (int i = 0; i < 200; ++i) {
            group.run([&] {
                const int now = ++underWay;
                // Raises the maximum to now. A failed exchange reloads seen, so the loop ends once
                // another task has stored an equal or higher value.
                for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                std::this_thread::yield();
                --underWay;
                ++ran;
            });
        }
        group.wait();
        EXPECT_EQ(ran, 200);
    }
    EXPECT_LE(most, 2);

    std::vector<int> seen(10000, 0);
    util::TaskGroup::forEach(&pool, seen.size(), [&seen](std::size_t i) { ++seen[i]; });
    util::TaskGroup::forEach(nullptr, seen.size(), [&seen](std::size_t i) { ++seen[i]; });
    // One pass with the pool and one without make two visits per index.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 2), static_cast<long>(seen.size()));
}

TEST(BlockingQueueTest, HandsOutInOrderThenWhatIsLeftOnceClosed) {
    // With room for two of the 100 numbers, push has to wait for pop.
    util::BlockingQueue<int> queue(2);
    std::thread producer([&queue] {
        for (int i = 0; i < 100; ++i) queue.push(i);
        queue.close();
    });
    std::vector<int> got;
    while (auto item = queue.pop()) got.push_back(*item);
    producer.join();
    ASSERT_EQ(got.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(got[static_cast<std::size_t>(i)], i);
    EXPECT_FALSE(queue.push(1));
}

}  // namespace
