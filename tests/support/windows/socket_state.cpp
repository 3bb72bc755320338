#include "support/socket_state.hpp"

#include <winsock2.h>

#include <mstcpip.h>

namespace velquor::testing {

bool connection_established(boost::asio::ip::tcp::socket& socket) {
    const SOCKET handle = socket.native_handle();
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD length = 0;
    if (WSAIoctl(handle, SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &length,
                 nullptr, nullptr) == 0) {
        return info.State == TCPSTATE_ESTABLISHED;
    }
    // Without the TCP state (older systems, wine): a peek sees the peer's close or reset once
    // everything it sent has been read.
    u_long non_blocking = 1;
    ioctlsocket(handle, FIONBIO, &non_blocking);
    char byte = 0;
    const int received = recv(handle, &byte, 1, MSG_PEEK);
    const int error = received < 0 ? WSAGetLastError() : 0;
    non_blocking = socket.non_blocking() ? 1 : 0;
    ioctlsocket(handle, FIONBIO, &non_blocking);
    return received > 0 || (received < 0 && error == WSAEWOULDBLOCK);
}

} // namespace velquor::testing
