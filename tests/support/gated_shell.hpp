// A fake shell whose AppState lookup can be held shut: it holds the request thread inside a
// request (the default printer, or the log entry) for as long as a test needs. A test waits for
// the thread to be held, however many lookups came before.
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
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --held_;
        return FakeShell::app_state();
    }

    void close() { set_open(false); }
    void open() { set_open(true); }

    // Waits until a thread is held at the closed gate.
    void await_held() {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(30),
                               [&] { return held_ > 0 && !open_; })) {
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
    int held_ = 0; // threads in the lookup; held while the gate is shut
};

} // namespace velquor::testing
