#pragma once

#include <type_traits>
#include <utility>

namespace util {

// While it lives, the innermost capture of its kind on this thread keeps what the thread
// hands it instead of its being told at once: what a worker tells while it makes something
// ahead of its turn is told when the turn comes. Captures nest; the tag tells apart kinds
// that keep the same type.
template <class Tag, class Kept>
class ThreadCapture {
    static_assert(std::is_nothrow_default_constructible_v<Kept> &&
                      std::is_nothrow_move_constructible_v<Kept> && std::is_nothrow_move_assignable_v<Kept>,
                  "taking what was kept must not fail");

public:
    ThreadCapture() noexcept : _outer(innermost()) { innermost() = this; }
    ~ThreadCapture() { innermost() = _outer; }
    ThreadCapture(const ThreadCapture&) = delete;
    ThreadCapture& operator=(const ThreadCapture&) = delete;

    // The capture of this kind that keeps what this thread tells; none when none lives.
    static ThreadCapture* active() noexcept { return innermost(); }

    Kept& kept() noexcept { return _kept; }
    // What was kept so far; the capture starts empty again.
    Kept take() noexcept { return std::exchange(_kept, Kept()); }

private:
    static ThreadCapture*& innermost() noexcept {
        thread_local ThreadCapture* capture = nullptr;
        return capture;
    }

    Kept _kept;
    ThreadCapture* _outer;
};

}  // namespace util
