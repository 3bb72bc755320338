// One print server: an HTTP listener on one port and one request thread answering its requests
// strictly one at a time.
#pragma once

#include "server_handle.hpp"
#include "shell_handle.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velquor {

inline constexpr std::string_view LOOPBACK_HOST = "127.0.0.1";
inline constexpr std::string_view ANY_HOST = "0.0.0.0";

// Binds the listener, logs "Server running at {url}", starts the request thread.
std::expected<ServerHandle, std::string> start_server(ShellHandlePtr shell, std::uint16_t port,
                                                      bool network_access);

// This machine's IPv4 address on the interface that routes to the outside network.
std::optional<std::string> lan_ip();

class PrintServer {
public:
    virtual ~PrintServer() = default;
    // Queues the stop message behind the requests already waiting; returns at once.
    virtual void unblock() = 0;
};

} // namespace velquor
