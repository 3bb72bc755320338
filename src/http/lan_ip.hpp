// The address this machine is reached at on its local network.
#pragma once

#include <optional>
#include <string>

namespace velquor {

// This machine's IPv4 address on the interface that routes to the outside network.
std::optional<std::string> lan_ip();

} // namespace velquor
