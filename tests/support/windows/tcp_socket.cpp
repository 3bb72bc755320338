/*
 * Wraps one Winsock TCP socket for tests, returning system error codes and option values as plain
 * integers. The first TcpSocket starts Winsock once for the process. If that start fails, every
 * socket holds INVALID_SOCKET. The destructor closes the handle whatever state it is in.
 */
#include "support/windows/tcp_socket.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace velquor::testing {
namespace {

int option(std::uintptr_t socket, int name) {
    // The option is read into a BOOL that starts FALSE, so a failed getsockopt reads as 0.
    BOOL value = FALSE;
    int size = sizeof value;
    getsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, name, reinterpret_cast<char*>(&value),
               &size);
    return value;
}

} // namespace

TcpSocket::TcpSocket() {
    // A function-local static, so WSAStartup runs only on the first construction and C++
    // guarantees that happens once even across threads.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    handle_ = started ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) : INVALID_SOCKET;
}

TcpSocket::~TcpSocket() {
    closesocket(static_cast<SOCKET>(handle_));
}

void TcpSocket::set_reuse_address() {
    const BOOL on = TRUE;
    setsockopt(static_cast<SOCKET>(handle_), SOL_SOCKET, SO_REUSEADDR,
               reinterpret_cast<const char*>(&on), sizeof on);
}

int TcpSocket::bind(const std::string& ipv4, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port goes into network byte order; port 0 lets the system pick a free one, which
    // local_port then reports.
    address.sin_port = htons(port);
    inet_pton(AF_INET, ipv4.c_str(), &address.sin_addr);
    // Returns 0 on success, else the Winsock error from WSAGetLastError, such as the code for an
    // address already in use.
    return ::bind(static_cast<SOCKET>(handle_), reinterpret_cast<const sockaddr*>(&address),
                  sizeof address) == 0
               ? 0
               : WSAGetLastError();
}

int TcpSocket::listen() {
    // SOMAXCONN asks for the system's largest backlog.
    return ::listen(static_cast<SOCKET>(handle_), SOMAXCONN) == 0 ? 0 : WSAGetLastError();
}

std::uint16_t TcpSocket::local_port() const {
    sockaddr_in address{};
    int size = sizeof address;
    getsockname(static_cast<SOCKET>(handle_), reinterpret_cast<sockaddr*>(&address), &size);
    // The bound port comes back in network order and is converted to host order.
    return ntohs(address.sin_port);
}

int TcpSocket::reuse_address_option() const {
    return option(handle_, SO_REUSEADDR);
}

int TcpSocket::exclusive_address_option() const {
    return option(handle_, SO_EXCLUSIVEADDRUSE);
}

} // namespace velquor::testing
