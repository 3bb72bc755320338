/*
 * Reads the kernel's TCP state of an Asio socket through TCP_INFO. A failed getsockopt leaves info
 * zeroed, which does not equal TCP_ESTABLISHED.
 */
#include "support/socket_state.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace velquor::testing {

bool connection_established(boost::asio::ip::tcp::socket& socket) {
    tcp_info info{};
    socklen_t length = sizeof info;
    ::getsockopt(socket.native_handle(), IPPROTO_TCP, TCP_INFO, &info, &length);
    return info.tcpi_state == TCP_ESTABLISHED;
}

} // namespace velquor::testing
