#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace util {

// A fixed set of worker threads that run the tasks given to them, oldest first. A task must
// not let an exception escape. The destructor runs what was given and joins the workers.
class ThreadPool {
public:
    explicit ThreadPool(std::size_t workers);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void submit(std::function<void()> task);
    std::size_t size() const { return _workers.size(); }

    // The processors this process may run on, at least one.
    static std::size_t availableCores();

private:
    void work();

    std::mutex _mutex;
    std::condition_variable _ready;
    std::deque<std::function<void()>> _tasks;
    bool _stopping = false;
    std::size_t _sleeping = 0;
    std::vector<std::thread> _workers;
};

}  // namespace util
