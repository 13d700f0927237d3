#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace util {

// A fixed set of worker threads that run the tasks given to them, oldest first. The
// destructor runs what was given and joins the workers.
class ThreadPool {
public:
    // Throws when a worker cannot be started, once those started are joined.
    explicit ThreadPool(std::size_t workers);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The pool keeps the first exception that a task lets escape, for rethrowIfFailed(); a
    // task whose result someone waits for must hand its failure on itself (TaskGroup does).
    void submit(std::function<void()> task);
    // Rethrows the first exception that escaped a task, once.
    void rethrowIfFailed();
    std::size_t size() const { return _workers.size(); }

    // The processors this process may run on, at least one.
    static std::size_t availableCores();

private:
    void work();
    void stop();

    std::mutex _mutex;
    std::condition_variable _ready;
    std::deque<std::function<void()>> _tasks;
    bool _stopping = false;
    std::size_t _sleeping = 0;
    std::exception_ptr _failure;
    // Last: the workers go first.
    std::vector<std::jthread> _workers;
};

}  // namespace util
