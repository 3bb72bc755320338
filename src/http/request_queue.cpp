#include "http/request_queue.hpp"

#include <chrono>

namespace velquor {
namespace {

constexpr std::chrono::microseconds SPIN{50};

// Tells the processor this is a wait loop, without giving the time slice away.
void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

bool RequestQueue::push_request(std::shared_ptr<PendingRequest> request) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        messages_.push_back(std::move(request));
    }
    ready_.notify_one();
    return true;
}

void RequestQueue::push_end() {
    push_request(nullptr);
}

std::shared_ptr<PendingRequest> RequestQueue::pop() {
    // Under a stream of requests the next one is usually a few microseconds away: look again for
    // a moment before sleeping, which spares a sleep and a wake-up per request.
    const auto spin_until = std::chrono::steady_clock::now() + SPIN;
    while (std::chrono::steady_clock::now() < spin_until) {
        {
            std::lock_guard lock(mutex_);
            if (!messages_.empty()) {
                auto message = std::move(messages_.front());
                messages_.pop_front();
                return message;
            }
        }
        relax();
    }
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !messages_.empty(); });
    auto message = std::move(messages_.front());
    messages_.pop_front();
    return message;
}

std::deque<std::shared_ptr<PendingRequest>> RequestQueue::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    std::deque<std::shared_ptr<PendingRequest>> left;
    left.swap(messages_);
    std::erase(left, nullptr); // stop messages
    return left;
}

std::size_t RequestQueue::size() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
}

} // namespace velquor
