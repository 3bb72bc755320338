/*
 * Counts free decode turns under a mutex. wait sleeps on the condition variable until a turn is
 * free, the stop arrives or patience runs out, and done returns a turn and wakes one waiter.
 */
#include "http/decode_turns.hpp"

namespace velquor {

bool DecodeTurns::wait(std::chrono::milliseconds patience, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, stop, patience, [this] { return free_ > 0; })) {
        return false;
    }
    --free_;
    return true;
}

void DecodeTurns::done() {
    {
        std::lock_guard lock(mutex_);
        ++free_;
    }
    freed_.notify_one();
}

} // namespace velquor
