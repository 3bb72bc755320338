#include "http/lan_ip.hpp"

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

namespace velquor {

std::optional<std::string> lan_ip() {
    namespace asio = boost::asio;
    using udp = asio::ip::udp;
    // A public address stands for "the outside"; connecting a UDP socket only picks the route
    // and the local address, and sends nothing.
    static const udp::endpoint outside(asio::ip::make_address_v4("8.8.8.8"), 80);
    asio::io_context io;
    udp::socket socket(io);
    boost::system::error_code ec;
    socket.open(udp::v4(), ec);
    if (!ec) {
        socket.bind(udp::endpoint(asio::ip::address_v4::any(), 0), ec);
    }
    if (!ec) {
        socket.connect(outside, ec);
    }
    udp::endpoint local;
    if (!ec) {
        local = socket.local_endpoint(ec);
    }
    if (ec) {
        return std::nullopt;
    }
    return local.address().to_string();
}

} // namespace velquor
