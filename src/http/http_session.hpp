// One client connection: reads one request at a time (head, then the body for a route that
// reads it), answers at once what needs neither the printers nor the settings, prepares a print
// request's logo beside it and queues the rest for the request thread, writes each answer, then
// reads the next or closes.
#pragma once

#include "http/connection_set.hpp"
#include "http/request_queue.hpp"
#include "http/server_limits.hpp"

#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include <memory>

namespace velquor {

// Each connection's handlers run on a strand of their own. The type is spelled out: through the
// type-erased executor every asynchronous step of a connection would allocate.
using ConnectionExecutor = boost::asio::strand<boost::asio::io_context::executor_type>;
using ConnectionSocket = boost::asio::basic_stream_socket<boost::asio::ip::tcp, ConnectionExecutor>;

void start_session(ConnectionSocket socket, std::shared_ptr<RequestQueue> queue,
                   std::shared_ptr<ConnectionSet> connections, const ServerLimits& limits);

} // namespace velquor
