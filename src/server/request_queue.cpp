#include "request_queue.hpp"

namespace velquor {

void RequestQueue::push_request(std::shared_ptr<PendingRequest> request) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(request));
    }
    ready_.notify_one();
}

void RequestQueue::push_end() {
    push_request(nullptr);
}

std::shared_ptr<PendingRequest> RequestQueue::pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !messages_.empty(); });
    auto message = std::move(messages_.front());
    messages_.pop_front();
    return message;
}

void RequestQueue::clear() {
    std::deque<std::shared_ptr<PendingRequest>> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(messages_);
    }
}

std::size_t RequestQueue::size() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
}

} // namespace velquor
