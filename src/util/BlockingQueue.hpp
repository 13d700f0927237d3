#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace util {

// A queue between threads with room for a fixed number of items: push() waits while it is
// full, pop() while it is empty. Once closed,
// push() refuses new items and pop() hands out what is left, then none.
template <class T>
class BlockingQueue {
public:
    explicit BlockingQueue(std::size_t capacity) : _capacity(capacity) {}
    BlockingQueue(const BlockingQueue&) = delete;
    BlockingQueue& operator=(const BlockingQueue&) = delete;

    // False when the queue is closed; the item is then dropped.
    bool push(T item) {
        std::unique_lock<std::mutex> lock(_mutex);
        if (!_closed && _items.size() >= _capacity) {
            ++_waiting;
            _notFull.wait(lock, [this] { return _closed || _items.size() < _capacity; });
            --_waiting;
        }
        if (_closed) return false;
        _items.push_back(std::move(item));
        if (_waiting > 0) _notEmpty.notify_all();
        return true;
    }

    std::optional<T> pop() {
        std::unique_lock<std::mutex> lock(_mutex);
        if (!_closed && _items.empty()) {
            ++_waiting;
            _notEmpty.wait(lock, [this] { return _closed || !_items.empty(); });
            --_waiting;
        }
        if (_items.empty()) return std::nullopt;
        std::optional<T> item(std::move(_items.front()));
        _items.pop_front();
        if (_waiting > 0) _notFull.notify_all();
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
    std::size_t _waiting = 0;
    bool _closed = false;
};

}  // namespace util
