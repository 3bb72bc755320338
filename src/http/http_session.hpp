// One client connection: reads one request at a time (head, then the body for a route that
// reads it), queues it for the request thread, writes its answer, then reads the next or closes.
#pragma once

#include "http/request_queue.hpp"
#include "http/server_limits.hpp"

#include <utility>

#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <mutex>
#include <vector>

namespace velquor {

class Connection {
public:
    virtual ~Connection() = default;
    // Finishes an answer being written, then closes; anything else closes at once.
    virtual void shut_down() = 0;
};

// The live connections of one server, so that its shutdown can reach them.
class ConnectionSet {
public:
    // False once the server is shutting down: the new connection is not served.
    bool add(const std::shared_ptr<Connection>& connection);
    void shut_down_all();

private:
    std::mutex mutex_;
    bool closing_ = false;
    std::vector<std::weak_ptr<Connection>> live_;
    std::size_t prune_at_ = 64;
};

void start_session(boost::asio::ip::tcp::socket socket, std::shared_ptr<RequestQueue> queue,
                   std::shared_ptr<ConnectionSet> connections, const ServerLimits& limits);

} // namespace velquor
