// One client connection: reads one request at a time (head, then the body for a route that
// reads it), queues it for the request thread, writes its answer, then reads the next or closes.
#pragma once

#include "request_queue.hpp"
#include "server_limits.hpp"

#include <utility>

#include <boost/asio/ip/tcp.hpp>

#include <memory>

namespace velquor {

void start_session(boost::asio::ip::tcp::socket socket, std::shared_ptr<RequestQueue> queue,
                   const ServerLimits& limits);

} // namespace velquor
