// The memory this test process holds, as the system counts it (Linux; 0 where it cannot be read).
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

namespace velquor::testing {

// A field of /proc/self/status in bytes: "VmRSS" now, "VmHWM" at the peak so far.
inline std::size_t process_status_bytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(key)) {
            return std::stoul(line.substr(key.size())) * 1024;
        }
    }
    return 0;
}

inline std::size_t resident_bytes() {
    return process_status_bytes("VmRSS");
}

inline std::size_t peak_resident_bytes() {
    return process_status_bytes("VmHWM");
}

} // namespace velquor::testing
