#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace util {

// Buffers of one size that go back to the pool when their holder lets go, so that a stream of
// them costs neither fresh memory (page faults, and clearing it) nor giving it back to the
// system (which stops every thread of the process on some machines).
class BufferPool : public std::enable_shared_from_this<BufferPool> {
public:
    struct Buffer {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
    };
    using Handle = std::shared_ptr<Buffer>;

    static std::shared_ptr<BufferPool> of(std::size_t capacity) {
        return std::shared_ptr<BufferPool>(new BufferPool(capacity));
    }

    std::size_t capacity() const { return _capacity; }

    // An empty buffer (size 0) of the pool's capacity, its bytes not cleared.
    Handle get() {
        std::unique_ptr<char[]> bytes;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (!_free.empty()) {
                bytes = std::move(_free.back());
                _free.pop_back();
            }
        }
        if (!bytes) bytes.reset(new char[_capacity]);
        auto* buffer = new Buffer{std::move(bytes), 0};
        // The buffer keeps the pool alive, so it may outlive whoever made the pool.
        return Handle(buffer, [pool = shared_from_this()](Buffer* done) {
            pool->put(std::move(done->bytes));
            delete done;
        });
    }

private:
    explicit BufferPool(std::size_t capacity) : _capacity(capacity) {}

    void put(std::unique_ptr<char[]> bytes) {
        std::lock_guard<std::mutex> lock(_mutex);
        _free.push_back(std::move(bytes));
    }

    std::size_t _capacity;
    std::mutex _mutex;
    std::vector<std::unique_ptr<char[]>> _free;
};

}  // namespace util
