// Loopback helpers for tests of running print servers: ask GET /status, see whether a port
// still takes connections, hold a port so that nobody else can bind it.
#pragma once

#include "support/raw_http_client.hpp"

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace velquor::testing {

// The body of GET /status on the port, or none when nothing answers there.
inline std::optional<std::string> status_on(std::uint16_t port) {
    try {
        RawClient client(port, std::chrono::seconds(10));
        client.send("GET /status HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
        return client.read_answer().body;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Waits until the port refuses connections (a stopped server closes its listener a moment
// after its request thread ends).
inline bool refuses_connections(std::uint16_t port,
                                std::chrono::milliseconds within = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            RawClient client(port, std::chrono::seconds(1));
        } catch (const std::exception&) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A listening socket on 127.0.0.1 that keeps the port taken while it lives.
class PortHolder {
public:
    explicit PortHolder(std::uint16_t port = 0) : acceptor_(io_) {
        const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address_v4("127.0.0.1"),
                                                      port);
        acceptor_.open(endpoint.protocol());
        // Connections of earlier tests may linger in TIME_WAIT; they must not block the port.
        acceptor_.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true));
        acceptor_.bind(endpoint);
        acceptor_.listen();
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
};

// A port that was free a moment ago.
inline std::uint16_t free_port() {
    return PortHolder().port();
}

} // namespace velquor::testing
