/*
 * Admits connections under a slot bound by making room when needed, and counts the bytes that
 * requests hold against one common bound. find_room first tries to raise the atomic slot count.
 * When that fails, under the mutex it claims the connection idle longest and asks it to close,
 * passing a callback that retries while remembering who declined. admit turns the outcome into
 * served, busy (while busy answers last) or refused. HeldBytes keeps one request's share of the
 * byte bound and gives it back when it goes. shut_down_all sets closing_, after which no new slot
 * or admission is given.
 */
#include "http/connection_set.hpp"

#include <algorithm>
#include <future>
#include <utility>

namespace velquor {

// Slots and decode turns are kept at one or more; busy answers and held bytes may be bounded at
// zero.
ConnectionSet::ConnectionSet(const ServerLimits& limits)
    : max_slots_(std::max<std::size_t>(1, limits.connections)), max_busy_(limits.busy_answers),
      max_bytes_(limits.held_bytes),
      decode_turns_(std::max<std::size_t>(1, limits.decodes_at_once)) {}

// Expired and declined connections are skipped. One that is NOT_IDLE is never picked, because its
// value is not below the starting NOT_IDLE. Returns null with seen at NOT_IDLE when nothing idle
// is left.
std::shared_ptr<Connection> ConnectionSet::claim_idlest(const Room& room, std::int64_t& seen) {
    // A lingering connection first, then the one that has heard nothing for longest.
    while (true) {
        std::shared_ptr<Connection> idlest;
        seen = Connection::NOT_IDLE;
        for (const auto& weak : live_) {
            auto connection = weak.lock();
            if (!connection ||
                std::ranges::find(room.declined, connection.get()) != room.declined.end()) {
                continue;
            }
            // The strict comparison keeps the first of equally idle connections.
            if (const auto since = connection->idle_since(); since < seen) {
                seen = since;
                idlest = std::move(connection);
            }
        }
        // Lost to a byte that arrived meanwhile: look again.
        if (!idlest || idlest->claim_for_eviction(seen)) {
            return idlest;
        }
    }
}

void ConnectionSet::find_room(Room room) {
    std::shared_ptr<Connection> victim;
    std::int64_t seen = Connection::NOT_IDLE;
    bool taken = false;
    {
        std::lock_guard lock(mutex_);
        if (!closing_) {
            // compare_exchange_weak reloads slots when it fails, so the loop ends either with a
            // slot taken or with the count at max_slots_.
            for (std::size_t slots = slots_.load(); slots < max_slots_ && !taken;) {
                taken = slots_.compare_exchange_weak(slots, slots + 1);
            }
            if (!taken && (victim = claim_idlest(room, seen))) {
                // Its slot comes free when it has closed; until then the bound is passed by one.
                ++slots_;
            }
        }
    }
    if (!victim) {
        return room.found(taken);
    }
    const Connection* asked = victim.get();
    // The callback may run on the victim's strand and uses this, so the set must outlive every
    // eviction it starts.
    victim->evict(seen, [this, asked, room = std::move(room)](bool closed) mutable {
        if (closed) {
            return room.found(true);
        }
        // The victim stayed, so the extra slot counted for it is given back. It is then never
        // asked again for this newcomer, which bounds the retries by the number of live
        // connections.
        --slots_;
        room.declined.push_back(asked);
        find_room(std::move(room));
    });
}

void ConnectionSet::admit(const std::shared_ptr<Connection>& connection,
                          std::function<void(Admission)> admitted) {
    bool closing = false;
    {
        std::lock_guard lock(mutex_);
        closing = closing_;
        if (!closing) {
            // Expired entries are erased only when the list reaches prune_at_, and the next
            // threshold becomes twice the survivors but at least 64. For example, 64 entries with
            // 100 alive afterwards set the threshold to 200; with 10 alive it stays 64.
            if (live_.size() >= prune_at_) {
                std::erase_if(live_, [](const auto& weak) { return weak.expired(); });
                prune_at_ = std::max<std::size_t>(64, live_.size() * 2);
            }
            live_.push_back(connection);
        }
    }
    if (closing) {
        return admitted(Admission::refused);
    }
    // Without a slot, the newcomer is busy if the busy count can still rise below max_busy_,
    // otherwise refused. With max_busy_ at 0, every newcomer without a slot is refused.
    auto found = [this, admitted = std::move(admitted)](bool room) {
        if (room) {
            return admitted(Admission::served);
        }
        for (std::size_t busy = busy_.load(); busy < max_busy_;) {
            if (busy_.compare_exchange_weak(busy, busy + 1)) {
                return admitted(Admission::busy);
            }
        }
        admitted(Admission::refused);
    };
    find_room(Room{std::move(found), {}});
}

// A refused connection counted nothing, so removing it changes nothing.
void ConnectionSet::remove(Admission admission) {
    if (admission == Admission::served) {
        --slots_;
    } else if (admission == Admission::busy) {
        --busy_;
    }
}

// Blocks the calling thread until found runs, which is at once or from the strand of the
// connection asked to close.
bool ConnectionSet::take_slot() {
    auto found = std::make_shared<std::promise<bool>>();
    auto known = found->get_future();
    find_room(Room{[found](bool room) { found->set_value(room); }, {}});
    return known.get();
}

void ConnectionSet::give_back_slot() {
    --slots_;
}

// The room left is max_bytes_ minus what is held, floored at zero. For example, with a bound of
// 100 and 70 held, 40 more is refused but 30 fits. A failed exchange reloads held and checks
// again.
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

// The stop is requested first so downloads give up. The list is swapped out under the lock, and
// each connection is shut down outside it.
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

// The moved-from object is left counting nothing, so its destructor gives nothing back.
HeldBytes::HeldBytes(HeldBytes&& other) noexcept
    : set_(std::move(other.set_)), count_(std::exchange(other.count_, 0)) {}

// What this object held is given back before it takes over the other's count.
HeldBytes& HeldBytes::operator=(HeldBytes&& other) noexcept {
    if (this != &other) {
        release();
        set_ = std::move(other.set_);
        count_ = std::exchange(other.count_, 0);
    }
    return *this;
}

// Only the difference to the current count is asked of the set. Without a set the count simply
// grows, and a smaller total never shrinks it.
bool HeldBytes::grow_to(std::size_t total) {
    if (total <= count_) {
        return true;
    }
    if (set_ && !set_->hold_bytes(total - count_)) {
        return false;
    }
    count_ = total;
    return true;
}

void HeldBytes::shrink_to(std::size_t total) {
    if (total < count_) {
        if (set_) {
            set_->release_bytes(count_ - total);
        }
        count_ = total;
    }
}

// The count is zeroed even without a set, so a later release gives nothing back twice.
void HeldBytes::release() {
    if (set_ && count_ > 0) {
        set_->release_bytes(count_);
    }
    count_ = 0;
}

} // namespace velquor
