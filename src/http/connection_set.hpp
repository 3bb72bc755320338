// The live connections of one server and what they hold together: the connection slots with the
// rule that makes room for a new connection, and the bytes of the requests under one bound.
#pragma once

#include "http/server_limits.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace velquor {

class Connection {
public:
    virtual ~Connection() = default;
    // Finishes an answer being written, then closes; anything else closes at once.
    virtual void shut_down() = 0;
    // Since when the connection has waited for a request that has not arrived whole (steady
    // clock ticks; the lowest for one that only lingers before closing), or NOT_IDLE while a
    // request of its own is being prepared, waits, or is answered. Read from any thread.
    virtual std::int64_t idle_since() const = 0;
    // Marks the connection as chosen to make room, if it is still idle since that time.
    virtual bool claim_for_eviction(std::int64_t seen) = 0;
    // Closes a claimed connection, unless a request of its own has arrived whole meanwhile.
    virtual void evict() = 0;

    static constexpr std::int64_t NOT_IDLE = INT64_MAX;
};

// The live connections of one server and what they hold together: the connection slots (a logo
// download takes one too) and the bytes of the bodies being read or waiting in the queue.
class ConnectionSet {
public:
    explicit ConnectionSet(const ServerLimits& limits);

    enum class Admission {
        served,  // reads its requests
        busy,    // only gets the busy answer, then closes
        refused, // closes at once: the server is shutting down, or even busy answers are used up
    };

    // A slot for a new connection; when all are taken, the connection idle longest is closed to
    // make room, and with none idle the new one is busy.
    Admission add(const std::shared_ptr<Connection>& connection);
    // A connection admitted as served or busy has gone.
    void remove(Admission admission);

    // A slot for a logo download, made the same way; false when none can be made.
    bool take_slot();
    void give_back_slot();

    // Room for more body bytes under the common bound; false when there is none.
    bool hold_bytes(std::size_t count);
    void release_bytes(std::size_t count);

    // Asked for when the server goes: logo downloads in progress give up.
    std::stop_token stopping() const { return stop_.get_token(); }

    void shut_down_all();

private:
    // Under the lock: takes a slot if one is free, else claims the connection idle longest.
    bool take_or_claim(std::shared_ptr<Connection>& victim);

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
};

// Body bytes counted against the server's common bound, given back when this goes.
class HeldBytes {
public:
    HeldBytes() = default;
    explicit HeldBytes(std::shared_ptr<ConnectionSet> set) : set_(std::move(set)) {}
    HeldBytes(HeldBytes&& other) noexcept;
    HeldBytes& operator=(HeldBytes&& other) noexcept;
    ~HeldBytes() { release(); }

    // Holds at least total bytes in all; false when the bound leaves no room for them.
    bool grow_to(std::size_t total);

private:
    void release();

    std::shared_ptr<ConnectionSet> set_;
    std::size_t count_ = 0;
};

} // namespace velquor
