#include "http/connection_set.hpp"

#include <algorithm>
#include <utility>

namespace velquor {

ConnectionSet::ConnectionSet(const ServerLimits& limits)
    : max_slots_(std::max<std::size_t>(1, limits.connections)), max_busy_(limits.busy_answers),
      max_bytes_(limits.held_bytes) {}

bool ConnectionSet::take_or_claim(std::shared_ptr<Connection>& victim) {
    for (std::size_t taken = slots_.load(); taken < max_slots_;) {
        if (slots_.compare_exchange_weak(taken, taken + 1)) {
            return true;
        }
    }
    // A lingering connection first, then the one that has waited longest for its request.
    std::int64_t oldest = Connection::NOT_IDLE;
    for (const auto& weak : live_) {
        if (auto connection = weak.lock()) {
            if (const auto since = connection->idle_since(); since < oldest) {
                oldest = since;
                victim = std::move(connection);
            }
        }
    }
    if (!victim || !victim->claim_for_eviction(oldest)) {
        victim.reset();
        return false;
    }
    // Its slot comes free when it has closed; until then the bound is passed by one.
    ++slots_;
    return true;
}

ConnectionSet::Admission ConnectionSet::add(const std::shared_ptr<Connection>& connection) {
    std::shared_ptr<Connection> victim;
    Admission admission = Admission::served;
    {
        std::lock_guard lock(mutex_);
        if (closing_) {
            return Admission::refused;
        }
        if (!take_or_claim(victim)) {
            if (busy_.load() >= max_busy_) {
                return Admission::refused;
            }
            ++busy_;
            admission = Admission::busy;
        }
        if (live_.size() >= prune_at_) {
            std::erase_if(live_, [](const auto& weak) { return weak.expired(); });
            prune_at_ = std::max<std::size_t>(64, live_.size() * 2);
        }
        live_.push_back(connection);
    }
    if (victim) {
        victim->evict();
    }
    return admission;
}

void ConnectionSet::remove(Admission admission) {
    if (admission == Admission::served) {
        --slots_;
    } else if (admission == Admission::busy) {
        --busy_;
    }
}

bool ConnectionSet::take_slot() {
    std::shared_ptr<Connection> victim;
    {
        std::lock_guard lock(mutex_);
        if (closing_ || !take_or_claim(victim)) {
            return false;
        }
    }
    if (victim) {
        victim->evict();
    }
    return true;
}

void ConnectionSet::give_back_slot() {
    --slots_;
}

bool ConnectionSet::hold_bytes(std::size_t count) {
    for (std::size_t held = bytes_.load();;) {
        if (count > max_bytes_ - std::min(held, max_bytes_)) {
            return false;
        }
        if (bytes_.compare_exchange_weak(held, held + count)) {
            return true;
        }
    }
}

void ConnectionSet::release_bytes(std::size_t count) {
    bytes_ -= count;
}

void ConnectionSet::shut_down_all() {
    stop_.request_stop();
    std::vector<std::weak_ptr<Connection>> live;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        live.swap(live_);
    }
    for (const auto& weak : live) {
        if (const auto connection = weak.lock()) {
            connection->shut_down();
        }
    }
}

HeldBytes::HeldBytes(HeldBytes&& other) noexcept
    : set_(std::move(other.set_)), count_(std::exchange(other.count_, 0)) {}

HeldBytes& HeldBytes::operator=(HeldBytes&& other) noexcept {
    if (this != &other) {
        release();
        set_ = std::move(other.set_);
        count_ = std::exchange(other.count_, 0);
    }
    return *this;
}

bool HeldBytes::grow_to(std::size_t total) {
    if (total <= count_) {
        return true;
    }
    if (!set_->hold_bytes(total - count_)) {
        return false;
    }
    count_ = total;
    return true;
}

void HeldBytes::release() {
    if (set_ && count_ > 0) {
        set_->release_bytes(count_);
    }
    count_ = 0;
}

} // namespace velquor
