#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <utility>

#include "util/ThreadPool.hpp"

namespace util {

// Tasks given to a pool together, so that one can wait until all of them have run. At most
// a fixed number are under way at once: run() waits for room, so that what the tasks carry
// stays bounded. The first exception that a task lets escape (the first in time) is kept and
// rethrown by wait(), once every task of the group has ended.
class TaskGroup {
public:
    TaskGroup(ThreadPool& pool, std::size_t maxUnderWay) : _pool(pool), _max(maxUnderWay) {}
    // Waits for the tasks; a failure that wait() did not hand on is dropped.
    ~TaskGroup() {
        waitUntil([this] { return _underWay.load() == 0; });
    }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    void run(std::function<void()> task) {
        waitUntil([this] { return _underWay.load() < _max; });
        ++_underWay;
        try {
            _pool.submit([this, task = std::move(task)] {
                std::exception_ptr failure;
                try {
                    task();
                } catch (...) {
                    failure = std::current_exception();
                }
                // The last access to the group: wait() may return and the group go away.
                std::lock_guard<std::mutex> lock(_mutex);
                if (failure && !_failure) _failure = std::move(failure);
                --_underWay;
                if (_waiting) _done.notify_all();
            });
        } catch (...) {
            // Never handed over: it is not under way.
            std::lock_guard<std::mutex> lock(_mutex);
            --_underWay;
            throw;
        }
    }

    void wait() {
        waitUntil([this] { return _underWay.load() == 0; });
        std::exception_ptr failure;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            failure = std::exchange(_failure, nullptr);
        }
        if (failure) std::rethrow_exception(failure);
    }

    // Runs body(i) for every i below count, split into a few parts per worker, and waits;
    // without a pool, here and in order. A failure of body comes out once all parts have
    // ended; without a pool at once.
    template <class Body>
    static void forEach(ThreadPool* pool, std::size_t count, Body body) {
        if (pool == nullptr || count < 64) {
            for (std::size_t i = 0; i < count; ++i) body(i);
            return;
        }
        const std::size_t parts = 4 * pool->size();
        const std::size_t step = (count + parts - 1) / parts;
        TaskGroup group(*pool, parts);
        for (std::size_t begin = 0; begin < count; begin += step) {
            const std::size_t end = std::min(count, begin + step);
            group.run([&body, begin, end] {
                for (std::size_t i = begin; i < end; ++i) body(i);
            });
        }
        group.wait();
    }

private:
    template <class Condition>
    void waitUntil(Condition holds) {
        std::unique_lock<std::mutex> lock(_mutex);
        if (holds()) return;
        _waiting = true;
        _done.wait(lock, holds);
        _waiting = false;
    }

    ThreadPool& _pool;
    std::size_t _max;
    std::mutex _mutex;
    std::condition_variable _done;
    std::atomic<std::size_t> _underWay{0};
    bool _waiting = false;
    std::exception_ptr _failure;
};

}  // namespace util
