// Threads with a stack of a chosen size.
#include "platform/thread.hpp"

#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <thread>

namespace velquor::platform {
namespace {

constexpr std::size_t STACK = 16 * 1024 * 1024;

// Uses most of a 16 MiB stack at once: more than any default thread stack holds.
void use_deep_stack(std::thread::id& ran_on) {
    volatile char frame[12 * 1024 * 1024];
    for (std::size_t at = sizeof frame; at > 0; at -= 4096) {
        frame[at - 1] = 1;
    }
    ran_on = std::this_thread::get_id();
}

TEST(ThreadWithStack, DetachedThreadRunsOnItsOwn) {
    std::promise<std::thread::id> ran_on;
    ASSERT_TRUE(start_detached_thread(STACK, [&] {
        std::thread::id id;
        use_deep_stack(id);
        ran_on.set_value(id);
    }));
    auto id = ran_on.get_future();
    ASSERT_EQ(id.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_NE(id.get(), std::this_thread::get_id());
}

TEST(ThreadWithStack, AStackTheSystemCannotGiveIsRefusedAndNothingRuns) {
    const std::size_t impossible = std::numeric_limits<std::size_t>::max() / 2;
    bool ran = false;
    EXPECT_FALSE(start_detached_thread(impossible, [&] { ran = true; }));
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace velquor::platform
