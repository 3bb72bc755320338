// The time a request's head or its body may take on a connection. Past it the request is
// answered, which Beast's own stream expiry would not allow, as it closes the socket. Setting a
// new deadline costs no timer work while the timer already waits for an earlier one, so that a
// persistent connection's requests cost none at all.
#pragma once

#include "http/http_session.hpp"

#include <utility>

#include <boost/asio/basic_waitable_timer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace velquor {

class RequestDeadline {
public:
    explicit RequestDeadline(const ConnectionExecutor& executor) : timer_(executor) {}

    // `expired` runs on the connection's strand once a deadline has passed; the timer's wait
    // keeps `owner` alive meanwhile.
    void bind(std::weak_ptr<void> owner, std::function<void()> expired) {
        owner_ = std::move(owner);
        expired_ = std::move(expired);
    }

    // From now on, `time` at most.
    void start(std::chrono::milliseconds time);
    // No deadline, until the next start.
    void stop() { running_ = false; }
    bool passed() const { return running_ && std::chrono::steady_clock::now() >= at_; }
    // Ends the timer's wait, and with it its hold on the owner.
    void cancel() {
        running_ = false;
        waiting_ = false;
        timer_.cancel();
    }

private:
    void wait();

    boost::asio::basic_waitable_timer<std::chrono::steady_clock,
                                      boost::asio::wait_traits<std::chrono::steady_clock>,
                                      ConnectionExecutor>
        timer_;
    std::weak_ptr<void> owner_;
    std::function<void()> expired_;
    std::chrono::steady_clock::time_point at_;
    std::uint64_t waits_ = 0; // a wait that is not the latest does nothing
    bool running_ = false;
    bool waiting_ = false;
};

} // namespace velquor
