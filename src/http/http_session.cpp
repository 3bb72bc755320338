#include "http/http_session.hpp"

#include "http/http_framing.hpp"
#include "http/routes.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace velquor {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using BodyResult = std::expected<std::string, BodyError>;

constexpr std::string_view VERSION_REFUSAL = "This server only supports HTTP versions 1.0 and 1.1";
constexpr std::size_t DRAIN_BYTES = 4096;

std::string_view view(boost::beast::string_view text) {
    return {text.data(), text.size()};
}

std::string now_date() {
    return http_date(std::chrono::system_clock::now());
}

bool is_parse_error(const error_code& ec) {
    return ec.category() == make_error_code(http::error::bad_method).category();
}

// The parser refuses a version other than 1.0 and 1.1 like a malformed one; a request line
// that ends in a well-formed "HTTP/d.d" names another version.
bool names_other_version(const beast::flat_buffer& buffer) {
    const std::string_view data(static_cast<const char*>(buffer.data().data()), buffer.size());
    const auto line = data.substr(0, data.find("\r\n"));
    if (line.size() < 9) {
        return false;
    }
    const auto version = line.substr(line.size() - 8);
    const auto digit = [](char c) {
        return c >= '0' && c <= '9';
    };
    return version.starts_with("HTTP/") && digit(version[5]) && version[6] == '.' &&
           digit(version[7]);
}

class Session;

class SessionRequest final : public PendingRequest {
public:
    explicit SessionRequest(const http::request<http::string_body>& head)
        : method_(head.method_string()), target_(head.target()), version_(head.version()) {
        for (const auto& field : head) {
            headers_.push_back({std::string(field.name_string()), std::string(field.value())});
        }
    }

    std::string_view method() const override { return method_; }
    std::string_view target() const override { return target_; }
    unsigned version() const override { return version_; }
    std::span<const HttpHeader> headers() const override { return headers_; }

    BodyResult read_body() override {
        return std::exchange(body_, std::unexpected(BodyError{"the body was already read"}));
    }

    void send_answer(std::string bytes, bool keep_alive) override;

    void set_body(BodyResult body) { body_ = std::move(body); }

    // Only a queued request points back at its connection, so that no cycle outlives a server.
    void attach(std::shared_ptr<Session> session) { session_ = std::move(session); }

private:
    std::shared_ptr<Session> session_;
    std::string method_;
    std::string target_;
    unsigned version_;
    std::vector<HttpHeader> headers_;
    BodyResult body_ = std::unexpected(BodyError{"the body was not read"});
};

class Session : public Connection, public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, std::shared_ptr<RequestQueue> queue, const ServerLimits& limits)
        : socket_(std::move(socket)), timer_(socket_.get_executor()), queue_(std::move(queue)),
          limits_(limits), buffer_(limits.head_bytes + 16 * 1024) {
        error_code ignored;
        socket_.non_blocking(true, ignored); // the request thread's send never waits
    }

    void start() {
        asio::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->read_head(); });
    }

    void shut_down() override {
        asio::post(socket_.get_executor(), [self = shared_from_this()] {
            self->closing_ = true;
            if (!self->writing_ && !self->lingering_) {
                self->close();
            }
        });
    }

    // Called from the request thread while the connection waits for this answer, so nothing
    // else uses the socket: the answer goes out at once as far as the socket takes it, and the
    // rest of the work goes on on the connection's strand.
    void deliver(std::string bytes, bool keep_alive) {
        error_code ec;
        std::size_t sent = socket_.send(asio::buffer(bytes), 0, ec);
        if (ec == asio::error::would_block) {
            ec = {};
            sent = 0;
        }
        asio::post(socket_.get_executor(), [self = shared_from_this(), bytes = std::move(bytes),
                                            sent, ec, keep_alive]() mutable {
            if (ec) {
                return self->close();
            }
            bytes.erase(0, sent);
            self->write_answer(std::move(bytes), keep_alive && !self->close_after_);
        });
    }

private:
    void read_head() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(limits_.head_bytes));
        // The announced length is checked against our own limit once the head is in (an empty
        // limit would refuse every length here).
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        close_after_ = false;
        request_.reset();
        arm(limits_.head_timeout);
        http::async_read_header(
            socket_, buffer_, *parser_,
            [self = shared_from_this()](error_code ec, std::size_t) { self->on_head(ec); });
    }

    void on_head(error_code ec) {
        const bool timed_out = disarm();
        if (timed_out) {
            if (!parser_->got_some()) {
                return close(); // an idle persistent connection
            }
            return refuse(408, error_json("timed out waiting for the request head"));
        }
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
            return refuse(431, error_json("request head is larger than " +
                                          std::to_string(limits_.head_bytes) + " bytes"));
        }
        if (ec == http::error::end_of_stream || ec == http::error::partial_message) {
            return close();
        }
        if (ec == http::error::bad_version && names_other_version(buffer_)) {
            return refuse(505, VERSION_REFUSAL, "text/plain; charset=utf-8");
        }
        if (ec) {
            return is_parse_error(ec)
                       ? refuse(400, error_json("malformed request: " + ec.message()))
                       : close();
        }
        const auto& head = parser_->get();
        bool expects_continue = false;
        for (const auto& field : head) {
            if (!equals_ignoring_case(view(field.name_string()), "Expect")) {
                continue;
            }
            if (!equals_ignoring_case(view(field.value()), "100-continue")) {
                return refuse(417,
                              error_json("unsupported expectation: " + std::string(field.value())));
            }
            expects_continue = head.version() == 11;
        }

        request_ = std::make_shared<SessionRequest>(head);
        const bool has_body = !parser_->is_done();
        if (!route_reads_body(request_->method(), request_->target())) {
            // Nothing reads this body: answer, then close instead of reading it.
            close_after_ = has_body;
            return enqueue();
        }
        if (!has_body) {
            request_->set_body(std::string());
            return enqueue();
        }
        if (const auto length = parser_->content_length(); length && *length > limits_.body_bytes) {
            return fail_body(true);
        }
        if (expects_continue) {
            return write_continue();
        }
        read_body();
    }

    void write_continue() {
        write(frame_continue(now_date()), [this] { closing_ ? close() : read_body(); });
    }

    void read_body() {
        parser_->body_limit(limits_.body_bytes);
        arm(limits_.body_timeout);
        http::async_read(
            socket_, buffer_, *parser_,
            [self = shared_from_this()](error_code ec, std::size_t) { self->on_body(ec); });
    }

    void on_body(error_code ec) {
        const bool timed_out = disarm();
        if (timed_out) {
            return fail_body(false, "timed out waiting for the body");
        }
        if (ec == http::error::body_limit) {
            return fail_body(true);
        }
        if (ec) {
            return fail_body(false, ec.message());
        }
        request_->set_body(std::move(parser_->get().body()));
        enqueue();
    }

    // The request still goes to the routes, which answer the failure; the rest of the body
    // may still be on its way, so the connection closes after that answer.
    void fail_body(bool too_large, std::string message = {}) {
        if (too_large) {
            message =
                "request body is larger than " + std::to_string(limits_.body_bytes) + " bytes";
        }
        request_->set_body(std::unexpected(BodyError{std::move(message), too_large}));
        close_after_ = true;
        enqueue();
    }

    void enqueue() {
        // No timer runs while the request waits: a queued request is never dropped.
        request_->attach(shared_from_this());
        queue_->push_request(std::move(request_));
    }

    void write_answer(std::string bytes, bool keep_alive) {
        write(std::move(bytes), [this, keep_alive] {
            if (keep_alive && !closing_) {
                return read_head();
            }
            linger_close();
        });
    }

    void refuse(std::uint16_t status, std::string_view body,
                std::string_view content_type = "application/json; charset=utf-8") {
        write(frame_refusal(status, content_type, body, now_date()), [this] { linger_close(); });
    }

    // Writes the bytes whole, then goes on with next; a failed write closes the connection.
    template <typename Next> void write(std::string bytes, Next next) {
        if (bytes.empty()) {
            return next();
        }
        out_ = std::move(bytes);
        writing_ = true;
        arm(limits_.write_timeout);
        asio::async_write(socket_, asio::buffer(out_),
                          [self = shared_from_this(), next](error_code ec, std::size_t) {
                              self->disarm();
                              self->writing_ = false;
                              if (ec) {
                                  return self->close();
                              }
                              next();
                          });
    }

    // Half-closes and drains for a while: closing with unread input would reset the
    // connection, and the peer could lose the answer just written.
    void linger_close() {
        lingering_ = true;
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        buffer_.clear();
        arm(limits_.linger);
        drain();
    }

    void drain() {
        socket_.async_read_some(buffer_.prepare(DRAIN_BYTES),
                                [self = shared_from_this()](error_code ec, std::size_t) {
                                    if (ec) {
                                        self->disarm();
                                        return self->close();
                                    }
                                    self->drain();
                                });
    }

    void close() {
        disarm();
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    void arm(std::chrono::milliseconds timeout) {
        const auto generation = ++timer_generation_;
        timed_out_ = false;
        timer_.expires_after(timeout);
        timer_.async_wait([self = shared_from_this(), generation](error_code ec) {
            if (ec || generation != self->timer_generation_) {
                return;
            }
            self->timed_out_ = true;
            error_code ignored;
            self->socket_.cancel(ignored);
        });
    }

    // Stops the timer; true when it had already fired.
    bool disarm() {
        ++timer_generation_;
        timer_.cancel();
        return std::exchange(timed_out_, false);
    }

    tcp::socket socket_;
    asio::steady_timer timer_;
    std::shared_ptr<RequestQueue> queue_;
    ServerLimits limits_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<SessionRequest> request_;
    std::string out_;
    std::uint64_t timer_generation_ = 0;
    bool timed_out_ = false;
    bool close_after_ = false;
    bool writing_ = false;   // an answer is on its way out
    bool closing_ = false;   // the server is shutting down
    bool lingering_ = false; // closing, after a last answer
};

void SessionRequest::send_answer(std::string bytes, bool keep_alive) {
    session_->deliver(std::move(bytes), keep_alive);
}

} // namespace

bool ConnectionSet::add(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex_);
    if (closing_) {
        return false;
    }
    if (live_.size() >= prune_at_) {
        std::erase_if(live_, [](const auto& weak) { return weak.expired(); });
        prune_at_ = std::max<std::size_t>(64, live_.size() * 2);
    }
    live_.push_back(connection);
    return true;
}

void ConnectionSet::shut_down_all() {
    std::vector<std::weak_ptr<Connection>> live;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        live.swap(live_);
    }
    for (const auto& weak : live) {
        if (const auto connection = weak.lock()) {
            connection->shut_down();
        }
    }
}

void start_session(tcp::socket socket, std::shared_ptr<RequestQueue> queue,
                   std::shared_ptr<ConnectionSet> connections, const ServerLimits& limits) {
    auto session = std::make_shared<Session>(std::move(socket), std::move(queue), limits);
    if (connections->add(session)) {
        session->start();
    }
}

} // namespace velquor
