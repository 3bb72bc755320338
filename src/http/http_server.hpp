// The HTTP side of a print server, behind its ServerHandle: the listener and the connections on an
// Asio thread of their own, and the queue that the request thread takes its requests from.
#pragma once

#include "core/server_handle.hpp"
#include "core/shell_handle.hpp"
#include "http/http_session.hpp"
#include "http/request_queue.hpp"
#include "http/server_limits.hpp"

#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace velquor {

// Set once, when a request loop has ended and let go of its server and shell.
class LoopEnd {
public:
    void set();
    void wait();
    bool wait_for(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
};

class HttpServer final : public PrintServer {
public:
    // Binds and starts accepting; the error text is the system's, for the caller to frame.
    static std::expected<std::shared_ptr<HttpServer>, std::string>
    listen(boost::asio::ip::address host, std::uint16_t port, const ServerLimits& limits);

    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    // The last handle is gone: stop accepting, close every connection, free the port.
    ~HttpServer() override;

    void unblock() override;
    // From one thread at a time, never the request thread.
    void stop() override;

    RequestQueue& queue() { return *queue_; }
    const std::shared_ptr<LoopEnd>& loop_end() const { return loop_end_; }
    boost::asio::ip::tcp::endpoint local_endpoint() const { return endpoint_; }

private:
    explicit HttpServer(const ServerLimits& limits);
    void accept();
    // What the last release does: stop accepting, close every connection, free the port.
    void shut_down();

    boost::asio::io_context io_; // first member: its handlers go last
    // Keeps the io thread up for the answers of queued requests, which have no operation pending
    // while they wait, after a listener failure too; let go at the shut-down.
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{
        io_.get_executor()};
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_timer_;
    boost::asio::ip::tcp::endpoint endpoint_;
    std::shared_ptr<RequestQueue> queue_;
    std::shared_ptr<ConnectionSet> connections_;
    ServerLimits limits_;
    std::shared_ptr<LoopEnd> loop_end_ = std::make_shared<LoopEnd>();
    std::thread io_thread_;
    bool shut_down_ = false;
};

// The limits start_server uses: the defaults, with the connection bound set under the open-file
// limit in force.
ServerLimits default_server_limits();

// start_server with chosen limits: the server the request thread serves. Given
// `running_message`, the "Server running at {url}" row is put there instead of into the log.
std::expected<std::shared_ptr<HttpServer>, std::string>
start_http_server(ShellHandlePtr shell, std::uint16_t port, bool network_access,
                  const ServerLimits& limits, std::string* running_message = nullptr);

// The request thread's loop: answers requests one at a time until the stop or a listener failure.
void serve_requests(ShellHandlePtr shell, std::shared_ptr<HttpServer> server);

// Requests whose server stops before it could handle them: each is told it is restarting.
void answer_restarting(const std::deque<std::shared_ptr<PendingRequest>>& requests);

} // namespace velquor
