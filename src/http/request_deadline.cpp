#include "http/request_deadline.hpp"

namespace velquor {

void RequestDeadline::start(std::chrono::milliseconds time) {
    at_ = std::chrono::steady_clock::now() + time;
    running_ = true;
    if (!waiting_ || timer_.expiry() > at_) {
        wait();
    }
}

void RequestDeadline::wait() {
    waiting_ = true;
    timer_.expires_at(at_);
    timer_.async_wait([this, owner = owner_.lock(), wait = ++waits_](boost::system::error_code ec) {
        if (ec || wait != waits_) {
            return; // cancelled, or waited for anew
        }
        waiting_ = false;
        if (!running_) {
            return;
        }
        if (!passed()) {
            return this->wait();
        }
        expired_();
    });
}

} // namespace velquor
