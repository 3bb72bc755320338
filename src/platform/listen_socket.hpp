// The options of a listening TCP socket, set after it is opened and before it is bound.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace velquor::platform {

// `socket` is the system's handle. On Windows the address is taken for exclusive use, so that
// no other program can bind the same port on a more specific address and take the connections;
// on Linux a port whose old connections linger in TIME_WAIT can be bound again at once (a port
// that another socket listens on is still refused). The error is the system's text.
std::expected<void, std::string> prepare_listener(std::uintptr_t socket);

} // namespace velquor::platform
