// Work that may block for seconds (a logo download, a large decode), run on a thread of its own
// with its result handed back on a connection's executor, whose context keeps running until then.
#pragma once

#include "platform/thread.hpp"

#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <cstddef>
#include <memory>

namespace velquor {

inline constexpr std::size_t ASIDE_THREAD_STACK = 1024 * 1024;

// Runs work() aside, then done(result) on the executor; false when no thread could be had, and
// neither then runs.
template <typename Executor, typename Work, typename Done>
bool run_aside(const Executor& executor, Work work, Done done) {
    auto guard = boost::asio::make_work_guard(executor);
    // The thread's body must be copyable; what it owns need not be.
    auto task = std::make_shared<std::pair<Work, Done>>(std::move(work), std::move(done));
    return platform::start_detached_thread(ASIDE_THREAD_STACK, [guard, task]() mutable {
        auto result = std::move(task->first)();
        boost::asio::post(guard.get_executor(),
                          [done = std::move(task->second), result = std::move(result)]() mutable {
                              done(std::move(result));
                          });
        task.reset();
        // Last, once nothing here refers to the I/O objects any more.
        guard.reset();
    });
}

} // namespace velquor
