// Threads with a stack larger than the default one of a Windows program (1 MiB).
#include "platform/thread.hpp"

#include <gtest/gtest.h>

#include <future>

namespace velquor {
namespace {

constexpr std::size_t STACK = 16 << 20;

// Touches 12 MiB of stack: more than any default stack, less than the one asked for. An
// overflow ends the test program, which fails the test.
[[gnu::noinline]] int use_deep_stack() {
    volatile char frame[12 << 20];
    frame[0] = 1;
    frame[sizeof frame - 1] = 2;
    return frame[0] + frame[sizeof frame - 1];
}

TEST(WindowsThread, DetachedThreadHasTheStackAskedFor) {
    std::promise<int> result;
    ASSERT_TRUE(
        platform::start_detached_thread(STACK, [&result] { result.set_value(use_deep_stack()); }));
    auto done = result.get_future();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(done.get(), 3);
}

} // namespace
} // namespace velquor
