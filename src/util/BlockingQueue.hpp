#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace util {

// A queue between threads with room for a fixed number of items: push() waits while it is
// full, pop() while it is empty. Once closed, push() refuses new items and pop() hands out
// what is left, then none.
template <class T>
class BlockingQueue {
public:
    explicit BlockingQueue(std::size_t capacity) : _capacity(capacity) {}
    BlockingQueue(const BlockingQueue&) = delete;
    BlockingQueue& operator=(const BlockingQueue&) = delete;

    // False when the queue is closed; the item is then dropped.
    bool push(T item) {
        std::unique_lock<std::mutex> lock(_mutex);
        _notFull.wait(lock, [this] { return _closed || _items.size() < _capacity; });
        if (_closed) return false;
        _items.push_back(std::move(item));
        _notEmpty.notify_one();
        return true;
    }

    std::optional<T> pop() {
        std::unique_lock<std::mutex> lock(_mutex);
        _notEmpty.wait(lock, [this] { return _closed || !_items.empty(); });
        if (_items.empty()) return std::nullopt;
        std::optional<T> item(std::move(_items.front()));
        _items.pop_front();
        _notFull.notify_one();
        return item;
    }

    void close() {
        std::lock_guard<std::mutex> lock(_mutex);
        _closed = true;
        _notEmpty.notify_all();
        _notFull.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _notEmpty;
    std::condition_variable _notFull;
    std::deque<T> _items;
    std::size_t _capacity;
    bool _closed = false;
};

}  // namespace util
