/*
 * Runs the worker pool, the task group on top of it and the bounded queue with real threads. Exact
 * counts are checked only after a point that waits for the work: the pool's destructor, wait() or
 * the return of forEach. Failures are followed along both routes, through the group that waits and
 * through the pool when a bare task throws.
 */
#include "util/ThreadPool.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "util/BlockingQueue.hpp"
#include "util/TaskGroup.hpp"

namespace {

TEST(ThreadPoolTest, RunsEveryTaskAlsoWhenStoppedWithTasksLeft) {
    std::atomic<int> ran{0};
    {
        util::ThreadPool pool(3);
        // Tasks may still be queued when the block ends; the exact count after it holds because
        // the destructor runs them first.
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
                // Raises the maximum without a lock: a failed exchange reloads seen, so the loop
                // ends once now is stored or another task has stored at least as much.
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

    // Plain ints suffice because no index is shared between calls within a pass. Two passes bring
    // each element to 2; an index skipped once would stay at 1.
    std::vector<int> seen(10000, 0);
    util::TaskGroup::forEach(&pool, seen.size(), [&seen](std::size_t i) { ++seen[i]; });
    util::TaskGroup::forEach(nullptr, seen.size(), [&seen](std::size_t i) { ++seen[i]; });
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 2), static_cast<long>(seen.size()));
}

TEST(ThreadPoolTest, AFailingTaskReachesTheOneWhoWaitsAfterTheOthersHaveRun) {
    util::ThreadPool pool(4);
    std::atomic<int> ran{0};
    {
        util::TaskGroup group(pool, 3);
        for (int i = 0; i < 100; ++i) {
            group.run([&ran, i] {
                if (i == 10) throw std::length_error("task 10");
                ++ran;
            });
        }
        try {
            group.wait();
            ADD_FAILURE() << "wait() did not rethrow";
        } catch (const std::length_error& e) {
            EXPECT_STREQ(e.what(), "task 10");
        }
        // Task 10 throws before its increment, so 100 tasks count 99.
        EXPECT_EQ(ran, 99);
        // Handed on once.
        EXPECT_NO_THROW(group.wait());
    }

    // forEach: the failure comes out once no part is under way any more.
    std::atomic<int> inBody{0};
    std::atomic<int> bodies{0};
    auto failing = [&](std::size_t i) {
        ++inBody;
        ++bodies;
        std::this_thread::yield();
        // Lowered before the throw, so the failing call does not leave the count raised.
        --inBody;
        if (i == 500) throw std::runtime_error("item 500");
    };
    EXPECT_THROW(util::TaskGroup::forEach(&pool, 1000, failing), std::runtime_error);
    EXPECT_EQ(inBody, 0);
    // Indices 0 to 500 account for 501 calls, so a higher count shows that work past the failing
    // item still ran.
    EXPECT_GT(bodies, 501);
    bodies = 0;
    // Without a pool the failure stops the loop at once.
    EXPECT_THROW(util::TaskGroup::forEach(nullptr, 1000, failing), std::runtime_error);
    EXPECT_EQ(bodies, 501);

    // A bare task: the pool keeps the first failure until asked, and runs the rest.
    {
        // With a single worker the tasks run in order: "kept" is the first failure, and once the
        // group's empty task is done, so are the three before it.
        util::ThreadPool one(1);
        one.submit([] { throw std::logic_error("kept"); });
        one.submit([&ran] { ++ran; });
        one.submit([] { throw std::runtime_error("dropped"); });
        util::TaskGroup last(one, 1);
        last.run([] {});
        last.wait();
        try {
            one.rethrowIfFailed();
            ADD_FAILURE() << "rethrowIfFailed() did not rethrow";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "kept");
        }
        EXPECT_NO_THROW(one.rethrowIfFailed());
    }
    EXPECT_EQ(ran, 100);
}

// The sanitizers reserve more address space than any limit below would leave.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SW_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SW_SANITIZED 1
#endif
#endif

#if !defined(SW_SANITIZED)
// Address space for a few of the workers' stacks only: the rest cannot be started.
TEST(ThreadPoolDeathTest, WorkersThatCannotStartLeaveNothingRunning) {
    // Runs in the death test's child process, so the lowered limit does not affect the other
    // tests.
    auto startTooMany = [] {
        std::ifstream status("/proc/self/status");
        long long used = 0;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) used = std::stoll(line.substr(7)) * 1024;
        rlimit limit{};
        ::getrlimit(RLIMIT_STACK, &limit);
        const long long stack =
            limit.rlim_cur == RLIM_INFINITY ? 8LL << 20 : static_cast<long long>(limit.rlim_cur);
        // With 8 MiB stacks this leaves 28 MiB beyond current use: room for three stacks but not a
        // fourth.
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(used + 3 * stack + stack / 2);
        ::setrlimit(RLIMIT_AS, &limit);
        try {
            util::ThreadPool pool(64);
        } catch (const std::system_error&) {
            // Code 3 is reached only by catching the exception; destroying a joinable std::thread
            // would call std::terminate instead.
            std::_Exit(3);
        }
        std::_Exit(0);
    };
    EXPECT_EXIT(startTooMany(), testing::ExitedWithCode(3), "");
}
#endif

TEST(BlockingQueueTest, HandsOutInOrderThenWhatIsLeftOnceClosed) {
    // Room for 2 of the 100 items, so the producer depends on the pops below to finish.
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
