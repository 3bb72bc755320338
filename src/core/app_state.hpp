// The one shared state of the program: four parts, each behind its own lock.
// No code holds two of the locks at once, and none is held while calling out.
#pragma once

#include "core/locked.hpp"
#include "core/log_entry.hpp"
#include "core/server_handle.hpp"
#include "core/settings.hpp"

#include <cstdint>
#include <deque>
#include <optional>

namespace velquor {

struct AppState {
    Locked<std::optional<ServerHandle>> server;
    Locked<Settings> settings;
    Locked<std::deque<LogEntry>> print_log;
    Locked<std::optional<std::uint16_t>> running_port;
};

} // namespace velquor
