#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

#include "util/ThreadPool.hpp"

namespace util {

// Tasks given to a pool together, so that one can wait until all of them have run. At most
// a fixed number are under way at once: run() waits for room, so that what the tasks carry
// stays bounded.
class TaskGroup {
public:
    TaskGroup(ThreadPool& pool, std::size_t maxUnderWay) : _pool(pool), _max(maxUnderWay) {}
    ~TaskGroup() { wait(); }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // The task must not let an exception escape.
    void run(std::function<void()> task) {
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _done.wait(lock, [this] { return _underWay < _max; });
            ++_underWay;
        }
        _pool.submit([this, task = std::move(task)] {
            task();
            std::lock_guard<std::mutex> lock(_mutex);
            --_underWay;
            _done.notify_all();
        });
    }

    void wait() {
        std::unique_lock<std::mutex> lock(_mutex);
        _done.wait(lock, [this] { return _underWay == 0; });
    }

private:
    ThreadPool& _pool;
    std::size_t _max;
    std::mutex _mutex;
    std::condition_variable _done;
    std::size_t _underWay = 0;
};

}  // namespace util
