// A fake shell whose AppState lookup can be held shut: it holds the request thread inside a
// request (the default printer, or the log entry) for as long as a test needs.
#pragma once

#include "support/fake_shell.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace velquor::testing {

class GatedShell : public FakeShell {
public:
    AppState* app_state() override {
        std::unique_lock lock(mutex_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        return FakeShell::app_state();
    }

    void close() { set_open(false); }
    void open() { set_open(true); }

    void await_entered(int count) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(30), [&] { return entered_ >= count; })) {
            throw std::runtime_error("the request thread did not reach the gate");
        }
    }

private:
    void set_open(bool open) {
        std::lock_guard lock(mutex_);
        open_ = open;
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int entered_ = 0;
};

} // namespace velquor::testing
