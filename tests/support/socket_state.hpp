// The state of a TCP connection as the system holds it, whatever the program has read.
#pragma once

#include <utility>

#include <boost/asio/ip/tcp.hpp>

namespace velquor::testing {

// False once the peer has closed its end or reset the connection, even with data left unread.
bool connection_established(boost::asio::ip::tcp::socket& socket);

} // namespace velquor::testing
