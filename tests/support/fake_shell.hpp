// A ShellHandle for tests: an optional AppState and a record of every emitted event.
#pragma once

#include "core/app_state.hpp"
#include "core/shell_handle.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velquor::testing {

// Every emit_event is recorded under the mutex, so events() may be read from the test thread while
// a request thread emits; with_state false makes app_state() return null.
class FakeShell : public ShellHandle {
public:
    struct Event {
        std::string name;
        std::string payload;
    };

    explicit FakeShell(bool with_state = true)
        : state_(with_state ? std::make_unique<AppState>() : nullptr) {}

    AppState* app_state() override { return state_.get(); }

    bool emit_event(std::string_view event, std::string_view json_payload) override {
        std::lock_guard lock(mutex_);
        events_.push_back({std::string(event), std::string(json_payload)});
        // After fail_delivery() this reports every event undelivered, yet each is still recorded.
        return deliver_;
    }

    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        // A copy taken under the lock.
        return events_;
    }

    void fail_delivery() { deliver_ = false; }

private:
    std::unique_ptr<AppState> state_;
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    bool deliver_ = true;
};

} // namespace velquor::testing
