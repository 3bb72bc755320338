// Plain TCP sockets for the listener tests, next to the print server's own.
#pragma once

#include <cstdint>
#include <string>

namespace velquor::testing {

class TcpSocket {
public:
    TcpSocket();
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    std::uintptr_t handle() const { return handle_; }
    void set_reuse_address();
    // The system's error code, 0 on success.
    int bind(const std::string& ipv4, std::uint16_t port);
    int listen();
    std::uint16_t local_port() const;
    // The value of a SOL_SOCKET option: SO_REUSEADDR or SO_EXCLUSIVEADDRUSE.
    int reuse_address_option() const;
    int exclusive_address_option() const;

private:
    std::uintptr_t handle_;
};

} // namespace velquor::testing
