/*
 * Lets a listener bind its port again while connections of an earlier listener on it still linger,
 * by setting SO_REUSEADDR on the socket.
 */
#include "platform/listen_socket.hpp"

#include "platform/os_error.hpp"

#include <cerrno>
#include <sys/socket.h>

namespace velquor::platform {

std::expected<void, std::string> prepare_listener(std::uintptr_t socket) {
    const int reuse = 1;
    if (::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) !=
        0) {
        return std::unexpected(os_error_text(errno));
    }
    return {};
}

} // namespace velquor::platform
