#pragma once

#include <atomic>
#include <exception>
#include <mutex>

namespace inflating {

// The first exception that any of several threads let go, kept for the one thread that
// waits for them, to be thrown there.
class CarriedFailure {
public:
    // Keeps the first failure; later ones are dropped.
    void keep(std::exception_ptr failure) noexcept {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_failure) return;
        _failure = std::move(failure);
        _kept = true;
    }

    bool any() const noexcept { return _kept; }

    // Throws the failure kept, if any.
    void rethrow() {
        std::exception_ptr failure;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            failure = _failure;
        }
        if (failure) std::rethrow_exception(failure);
    }

private:
    std::mutex _mutex;
    std::exception_ptr _failure;
    std::atomic<bool> _kept{false};
};

}  // namespace inflating
