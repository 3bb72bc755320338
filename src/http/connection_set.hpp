// The live connections of one server and what they hold together: the connection slots with the
// rule that makes room for a new connection, the bytes of the requests under one bound, and the
// turns at decoding logos.
#pragma once

#include "http/decode_turns.hpp"
#include "http/server_limits.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace velquor {

class Connection {
public:
    virtual ~Connection() = default;
    // Answers what it has read (an answer being written is finished), then closes.
    virtual void shut_down() = 0;
    // On its own strand: closes a claimed connection and calls done(true), unless something
    // arrived since it was chosen or waits unread in its socket; then done(false).
    virtual void evict(std::int64_t seen, std::function<void(bool closed)> done) = 0;

    // Since when nothing has arrived on a connection that waits for a request of its own
    // (steady clock ticks; the lowest for one that only lingers before closing), or NOT_IDLE
    // while it is admitted, or its request is being prepared, waits or is answered. Read from any
    // thread.
    std::int64_t idle_since() const { return idle_since_.load(); }
    // Marks the connection as chosen to make room, if it is still idle since that time.
    bool claim_for_eviction(std::int64_t seen) {
        return seen != NOT_IDLE && idle_since_.compare_exchange_strong(seen, NOT_IDLE);
    }

    static constexpr std::int64_t NOT_IDLE = INT64_MAX;

protected:
    // On the connection's strand.
    void mark_idle_since(std::int64_t since) {
        mark_ = since;
        idle_since_ = since;
    }
    // Nothing has been marked since it was chosen at `seen`.
    bool marked_idle_since(std::int64_t seen) const { return mark_ == seen; }

private:
    std::atomic<std::int64_t> idle_since_{NOT_IDLE};
    std::int64_t mark_ = NOT_IDLE; // what idle_since_ last said, apart from a claim
};

// The live connections of one server and what they hold together: the connection slots (a logo
// download takes one too) and the bytes of the requests being read, prepared or waiting.
class ConnectionSet {
public:
    explicit ConnectionSet(const ServerLimits& limits);

    enum class Admission {
        served,  // reads its requests
        busy,    // only gets the busy answer, then closes
        refused, // closes at once: the server is shutting down, or even busy answers are used up
    };

    // A slot for a new connection: a free one, else the one made by closing the connection idle
    // longest; with none that can be closed the new one is busy. `admitted` learns which, at once
    // or from the strand of the connection closed to make room.
    void admit(const std::shared_ptr<Connection>& connection,
               std::function<void(Admission)> admitted);
    // A connection admitted as served or busy has gone.
    void remove(Admission admission);

    // A slot for a logo download, made the same way; blocks until it is known, and false when
    // none can be made.
    bool take_slot();
    void give_back_slot();

    // Room for more bytes under the common bound; false when there is none.
    bool hold_bytes(std::size_t count);
    void release_bytes(std::size_t count);

    // What the bound holds in all.
    std::size_t max_bytes() const { return max_bytes_; }

    // The turns at decoding a logo, which every connection shares.
    DecodeTurns& decode_turns() { return decode_turns_; }

    // Asked for when the server goes: logo downloads in progress give up.
    std::stop_token stopping() const { return stop_.get_token(); }

    void shut_down_all();

private:
    // Which connections declined to make room for one newcomer: each is asked once.
    struct Room {
        std::function<void(bool)> found;
        std::vector<const Connection*> declined;
    };

    // Takes a free slot, or claims the connection idle longest and asks it to close; calls
    // room.found once it knows.
    void find_room(Room room);
    // Under the lock: the connection idle longest of those not asked yet, claimed; or null.
    std::shared_ptr<Connection> claim_idlest(const Room& room, std::int64_t& seen);

    const std::size_t max_slots_;
    const std::size_t max_busy_;
    const std::size_t max_bytes_;
    // Counted without the lock: a connection may give its slot back from its destructor, which
    // can run wherever its last owner lets go, the scan under the lock included.
    std::atomic<std::size_t> slots_{0};
    std::atomic<std::size_t> busy_{0};
    std::atomic<std::size_t> bytes_{0};
    std::mutex mutex_;
    bool closing_ = false;
    std::vector<std::weak_ptr<Connection>> live_;
    std::size_t prune_at_ = 64;
    std::stop_source stop_;
    DecodeTurns decode_turns_;
};

// The bytes one request holds, counted against the server's common bound and given back when
// this goes. A default one counts nothing and always has room.
class HeldBytes {
public:
    HeldBytes() = default;
    explicit HeldBytes(std::shared_ptr<ConnectionSet> set) : set_(std::move(set)) {}
    HeldBytes(HeldBytes&& other) noexcept;
    HeldBytes& operator=(HeldBytes&& other) noexcept;
    ~HeldBytes() { release(); }

    // Holds at least total bytes in all; false when the bound leaves no room for them.
    bool grow_to(std::size_t total);
    // Gives back all but total bytes.
    void shrink_to(std::size_t total);
    std::size_t count() const { return count_; }

private:
    void release();

    std::shared_ptr<ConnectionSet> set_;
    std::size_t count_ = 0;
};

} // namespace velquor
