// Work on a thread of its own that the caller waits for at most a bound, so that a spooler or a
// device that stops answering cannot hold the caller's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

namespace velquor {

// Shared by the work and its caller. The work names each step before starting it; once the
// caller has stopped waiting, no further step starts and the work's result is dropped, so a late
// finish neither acts nor reports. Whether a step starts or the caller gives up first is decided
// here alone, under one lock: the caller's answer is always the step the work was in.
template <class Result, class Step> class BoundedRun {
public:
    explicit BoundedRun(Step first) : step_(std::move(first)) {}

    // False once the caller has given up: the step must not start.
    bool enter(Step step) {
        std::lock_guard lock(mutex_);
        if (abandoned_) {
            return false;
        }
        step_ = std::move(step);
        return true;
    }

    void finish(Result result) {
        {
            std::lock_guard lock(mutex_);
            result_ = std::move(result);
        }
        done_.notify_all();
    }

    // The result, or the step the work was in when the time ran out. Under one lock with
    // enter() and finish(), so a result that arrives is never both used and given up on.
    std::variant<Result, Step> wait(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex_);
        done_.wait_for(lock, bound, [this] { return result_.has_value(); });
        if (result_) {
            return std::move(*result_);
        }
        abandoned_ = true;
        return step_;
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    Step step_;
    std::optional<Result> result_;
    bool abandoned_ = false;
};

// Runs work(run) on a detached thread and waits for it at most `bound`. The work may outlive
// the call, so it must own everything it touches (captured by value or shared).
template <class Result, class Step, class Work>
std::variant<Result, Step> run_within(std::chrono::milliseconds bound, Step first, Work work) {
    auto run = std::make_shared<BoundedRun<Result, Step>>(std::move(first));
    auto shared_work = std::make_shared<Work>(std::move(work));
    try {
        std::thread([run, shared_work] { run->finish((*shared_work)(*run)); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the work runs here, unbounded, rather than not at all.
        return (*shared_work)(*run);
    }
    return run->wait(bound);
}

// Bytes the work reads after its caller may have returned: the caller's own, kept alive by their
// owner, or a copy of them when there is no owner.
struct KeptBytes {
    std::string_view bytes;
    std::shared_ptr<const void> owner;
};

inline KeptBytes keep_bytes(std::string_view bytes, std::shared_ptr<const void> owner) {
    if (owner) {
        return {bytes, std::move(owner)};
    }
    auto copy = std::make_shared<const std::string>(bytes);
    return {*copy, std::move(copy)};
}

// "30 s", or "250 ms" for a bound that is no whole number of seconds.
inline std::string bound_text(std::chrono::milliseconds bound) {
    if (bound.count() % 1000 == 0) {
        return std::to_string(bound.count() / 1000) + " s";
    }
    return std::to_string(bound.count()) + " ms";
}

} // namespace velquor
