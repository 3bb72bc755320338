// A bound on the logos decoded and rastered at once, so that many large logos cannot take the
// machine's memory and cores together: the others wait their turn, each within its own time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>

namespace velquor {

class DecodeTurns {
public:
    explicit DecodeTurns(std::size_t at_once) : free_(at_once) {}

    // Waits for a turn for at most `patience`; false when it did not come in time or the stop
    // came first.
    bool wait(std::chrono::milliseconds patience, std::stop_token stop);
    // Gives the turn to the next that waits.
    void done();

private:
    std::mutex mutex_;
    std::condition_variable_any freed_;
    std::size_t free_;
};

} // namespace velquor
