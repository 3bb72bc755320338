// One client connection: reads one request at a time (head, then the body for a route that
// reads it), queues it for the request thread, writes its answer, then reads the next or closes.
#pragma once

#include "http/connection_set.hpp"
#include "http/request_queue.hpp"
#include "http/server_limits.hpp"

#include <utility>

#include <boost/asio/ip/tcp.hpp>

#include <memory>

namespace velquor {

void start_session(boost::asio::ip::tcp::socket socket, std::shared_ptr<RequestQueue> queue,
                   std::shared_ptr<ConnectionSet> connections, const ServerLimits& limits);

} // namespace velquor
