// Starting a print server: an HTTP listener on one port and one request thread answering, strictly
// one at a time, what the connections cannot answer themselves.
#pragma once

#include "core/server_handle.hpp"
#include "core/shell_handle.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velquor {

inline constexpr std::string_view LOOPBACK_HOST = "127.0.0.1";
inline constexpr std::string_view ANY_HOST = "0.0.0.0";

// Binds the listener, logs "Server running at {url}", starts the request thread.
std::expected<ServerHandle, std::string> start_server(ShellHandlePtr shell, std::uint16_t port,
                                                      bool network_access);

// A started server whose "Server running at {url}" row is still to be logged.
struct UnannouncedServer {
    ServerHandle handle;
    std::string running_message;
};

// start_server leaving the row to the caller: a restart logs it only once the new settings are
// saved, so a save that fails and stops the server again leaves no row saying it runs.
std::expected<UnannouncedServer, std::string>
start_server_unannounced(ShellHandlePtr shell, std::uint16_t port, bool network_access);

} // namespace velquor
