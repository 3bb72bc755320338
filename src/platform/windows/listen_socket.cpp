#include "platform/listen_socket.hpp"

#include "platform/os_error.hpp"

#include <winsock2.h>

namespace velquor::platform {

std::expected<void, std::string> prepare_listener(std::uintptr_t socket) {
    // SO_REUSEADDR stays off: on Windows it would let another socket take over a port in use.
    const BOOL exclusive = TRUE;
    if (setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                   reinterpret_cast<const char*>(&exclusive), sizeof exclusive) != 0) {
        return std::unexpected(os_error_text(WSAGetLastError()));
    }
    return {};
}

} // namespace velquor::platform
