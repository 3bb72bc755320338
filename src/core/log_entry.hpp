// One entry of the print log.
#pragma once

#include <cstdint>
#include <string>

namespace velquor {

struct LogEntry {
    std::uint64_t time = 0; // milliseconds since 1970-01-01 UTC
    bool ok = false;
    std::string printer;
    std::string message;

    bool operator==(const LogEntry&) const = default;
};

inline constexpr std::size_t LOG_CAPACITY = 200;

} // namespace velquor
