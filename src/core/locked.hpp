// A value behind its own mutex: every access takes the lock, copies or changes, and releases.
#pragma once

#include <mutex>
#include <utility>

namespace velquor {

template <typename T> class Locked {
public:
    Locked() = default;
    explicit Locked(T value) : value_(std::move(value)) {}

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

    // Takes the value out, leaving a default-constructed one behind.
    T take() {
        std::lock_guard lock(mutex_);
        return std::exchange(value_, T{});
    }

    template <typename F> decltype(auto) with(F&& f) {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(value_);
    }

    template <typename F> decltype(auto) with(F&& f) const {
        std::lock_guard lock(mutex_);
        return std::forward<F>(f)(value_);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

} // namespace velquor
