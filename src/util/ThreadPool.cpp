#include "util/ThreadPool.hpp"

#include <sched.h>

#include <utility>

namespace util {

ThreadPool::ThreadPool(std::size_t workers) {
    try {
        _workers.reserve(workers);
        for (std::size_t i = 0; i < workers; ++i) _workers.emplace_back([this] { work(); });
    } catch (...) {
        stop();
        throw;
    }
}

ThreadPool::~ThreadPool() { stop(); }

void ThreadPool::stop() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _ready.notify_all();
    for (std::jthread& worker : _workers)
        if (worker.joinable()) worker.join();
}

void ThreadPool::submit(std::function<void()> task) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _tasks.push_back(std::move(task));
        // Waking a sleeping worker costs the caller tens of microseconds on some machines;
        // a busy worker finds the task by itself.
        wake = _sleeping > 0;
    }
    if (wake) _ready.notify_one();
}

void ThreadPool::rethrowIfFailed() {
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        failure = std::exchange(_failure, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

void ThreadPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            if (_tasks.empty() && !_stopping) {
                ++_sleeping;
                _ready.wait(lock, [this] { return _stopping || !_tasks.empty(); });
                --_sleeping;
            }
            // Stopping runs what is left first.
            if (_tasks.empty()) return;
            task = std::move(_tasks.front());
            _tasks.pop_front();
        }
        try {
            task();
        } catch (...) {
            // Let go, it would end the process; the first is kept for whoever asks.
            std::lock_guard<std::mutex> lock(_mutex);
            if (!_failure) _failure = std::current_exception();
        }
    }
}

std::size_t ThreadPool::availableCores() {
    // The affinity mask, not the machine's count: a run limited with taskset uses only those.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::size_t>(count);
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
}

}  // namespace util
