// The in-memory print log: newest entry first, at most LOG_CAPACITY entries, each new entry
// announced to the pages as the event "print-log".
#pragma once

#include "core/log_entry.hpp"
#include "core/shell_handle.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace velquor {

inline constexpr std::string_view PRINT_LOG_EVENT = "print-log";

// Whole milliseconds since 1970 (sub-millisecond part cut off); 0 before 1970.
std::uint64_t log_time_ms(std::chrono::system_clock::time_point now);

// Records one event and announces it; never fails.
void push_log(ShellHandle& shell, bool ok, std::string_view printer, std::string_view message);

// Appends the entry's compact JSON form: members time, ok, printer, message, in that order.
void write_log_entry(const LogEntry& entry, std::string& out);

} // namespace velquor
