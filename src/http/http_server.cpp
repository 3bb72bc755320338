#include "http/http_server.hpp"

#include "http/http_framing.hpp"
#include "http/http_session.hpp"
#include "platform/listen_socket.hpp"
#include "platform/os_error.hpp"

#include <boost/asio/strand.hpp>

#include <cerrno>
#include <chrono>

namespace velquor {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

constexpr std::chrono::milliseconds ACCEPT_RETRY{50};

std::string error_text(const error_code& ec) {
    return ec.category() == boost::system::system_category() ? platform::os_error_text(ec.value())
                                                             : ec.message();
}

// Failures that pass on their own (descriptors or buffers run out, a peer gave up before the
// accept): the listener waits a moment and goes on instead of ending the service.
bool is_transient(const error_code& ec) {
    return ec == asio::error::connection_aborted || ec == asio::error::no_descriptors ||
           ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
           ec == asio::error::interrupted || ec == asio::error::try_again || ec.value() == ENFILE ||
           ec.value() == EPROTO;
}

} // namespace

void answer_restarting(const std::deque<std::shared_ptr<PendingRequest>>& requests) {
    for (const auto& request : requests) {
        request->send_answer(
            frame_answer(error_response(503, RESTARTING), *request, http_date_now()), false);
    }
}

void LoopEnd::set() {
    {
        std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
}

void LoopEnd::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ended_; });
}

bool LoopEnd::wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return ended_; });
}

HttpServer::HttpServer(const ServerLimits& limits)
    : acceptor_(asio::make_strand(io_)), retry_timer_(acceptor_.get_executor()),
      queue_(std::make_shared<RequestQueue>()),
      connections_(std::make_shared<ConnectionSet>(limits)), limits_(limits) {}

std::expected<std::shared_ptr<HttpServer>, std::string>
HttpServer::listen(asio::ip::address host, std::uint16_t port, const ServerLimits& limits) {
    std::shared_ptr<HttpServer> server(new HttpServer(limits));
    auto& acceptor = server->acceptor_;
    const tcp::endpoint endpoint(host, port);
    error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
        if (auto prepared = platform::prepare_listener(acceptor.native_handle()); !prepared) {
            return std::unexpected(std::move(prepared.error()));
        }
    }
    if (!ec) {
        acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (!ec) {
        server->endpoint_ = acceptor.local_endpoint(ec);
    }
    if (ec) {
        return std::unexpected(error_text(ec));
    }
    server->accept();
    // One thread serves every connection: the work per request there is small, and a second
    // thread only added contention in measurements.
    server->io_thread_ = std::thread([io = &server->io_] { io->run(); });
    return server;
}

HttpServer::~HttpServer() {
    shut_down();
}

void HttpServer::shut_down() {
    if (std::exchange(shut_down_, true)) {
        return;
    }
    asio::post(acceptor_.get_executor(), [this] {
        error_code ignored;
        acceptor_.close(ignored);
        retry_timer_.cancel();
    });
    // From here on the queue takes no request; each connection answers what it has read.
    answer_restarting(queue_->close());
    connections_->shut_down_all();
    // The thread ends once no connection has work left and no preparation is still to report
    // back.
    work_.reset();
    if (io_thread_.joinable()) {
        io_thread_.join();
    }
}

void HttpServer::unblock() {
    queue_->push_end();
}

void HttpServer::stop() {
    unblock();
    loop_end_->wait();
    shut_down();
}

void HttpServer::accept() {
    acceptor_.async_accept(asio::make_strand(io_), [this](error_code ec, ConnectionSocket socket) {
        if (!ec) {
            start_session(std::move(socket), queue_, connections_, limits_);
            return accept();
        }
        if (ec == asio::error::operation_aborted) {
            return;
        }
        if (is_transient(ec)) {
            retry_timer_.expires_after(ACCEPT_RETRY);
            retry_timer_.async_wait([this](error_code wait_ec) {
                if (!wait_ec) {
                    accept();
                }
            });
            return;
        }
        // The listener is broken for good: the request loop ends behind what already waits.
        queue_->push_end();
    });
}

} // namespace velquor
