// The system's request to end the program, as SIGINT and SIGTERM deliver it.
#include "platform/termination.hpp"

#include "support/linux/signals.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace velquor::platform {
namespace {

using namespace std::chrono_literals;

// One test per process: the requests are taken once for the process's life.
TEST(TerminationRequest, FirstRequestCallsBackOnceOnItsOwnThreadAndEndsNothing) {
    std::atomic<int> calls{0};
    std::promise<std::thread::id> called_on;
    ASSERT_TRUE(on_termination_request([&] {
        if (calls.fetch_add(1) == 0) {
            called_on.set_value(std::this_thread::get_id());
        }
    }));
    testing::send_interrupt_to_self();
    auto id = called_on.get_future();
    ASSERT_EQ(id.wait_for(20s), std::future_status::ready);
    EXPECT_NE(id.get(), std::this_thread::get_id());

    // Later requests neither call again nor end the process.
    testing::send_terminate_to_self();
    testing::send_interrupt_to_self();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace velquor::platform
