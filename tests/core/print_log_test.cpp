/*
 * Checks push_log, which stores each print result in the shell's app state, newest first, and
 * emits it as a print-log event with a compact JSON payload. The tests pin the 200-entry cap, the
 * payload's exact escaping and key order, storing when delivery fails, emitting without state, and
 * how log_time_ms turns a clock reading into milliseconds.
 */
#include "core/print_log.hpp"
#include "support/fake_shell.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velquor {
namespace {

using testing::FakeShell;

TEST(PrintLog, NewestFirstAndCappedAtCapacity) {
    FakeShell shell;
    // 201 entries against a cap of 200 drop only the oldest, m0, so m1 ends up last.
    for (int i = 0; i < 200; ++i) {
        push_log(shell, true, "P", "m" + std::to_string(i));
    }
    push_log(shell, false, "Q", "newest");
    const auto log = shell.app_state()->print_log.get();
    ASSERT_EQ(log.size(), 200u);
    EXPECT_EQ(log.front().message, "newest");
    EXPECT_FALSE(log.front().ok);
    EXPECT_EQ(log[1].message, "m199");
    EXPECT_EQ(log.back().message, "m1"); // m0 was the oldest and is gone
}

TEST(PrintLog, EventCarriesExactCompactJsonInDeclarationOrder) {
    FakeShell shell;
    push_log(shell, true, "Caf\xc3\xa9 \"A\"\\", "line\nfeed\x01");
    const auto events = shell.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "print-log");
    const auto entry = shell.app_state()->print_log.get().front();
    EXPECT_EQ(events[0].payload, "{\"time\":" + std::to_string(entry.time) +
                                     ",\"ok\":true,\"printer\":\"Caf\xc3\xa9 \\\"A\\\"\\\\\","
                                     "\"message\":\"line\\nfeed\\u0001\"}");
    const auto parsed = nlohmann::json::parse(events[0].payload);
    EXPECT_EQ(parsed["printer"], entry.printer);
    EXPECT_EQ(parsed["message"], entry.message);
}

TEST(PrintLog, StoredEvenWhenDeliveryFailsAndEmittedWithoutState) {
    FakeShell failing;
    failing.fail_delivery();
    push_log(failing, true, "", "");
    EXPECT_EQ(failing.app_state()->print_log.get().size(), 1u);
    EXPECT_EQ(failing.app_state()->print_log.get().front().printer, "");

    // Built with false, the shell has no app state to store into, yet the event still goes out.
    FakeShell stateless(false);
    push_log(stateless, true, "-", "x");
    EXPECT_EQ(stateless.events().size(), 1u);
}

TEST(PrintLog, ClockBefore1970GivesZeroAndMillisecondsAreTruncated) {
    using namespace std::chrono;
    // A time before the epoch clamps to 0, and 1999 microseconds truncate to 1 ms rather than
    // rounding up.
    EXPECT_EQ(log_time_ms(system_clock::time_point(-seconds(5))), 0u);
    EXPECT_EQ(log_time_ms(system_clock::time_point(microseconds(1999))), 1u);
}

} // namespace
} // namespace velquor
