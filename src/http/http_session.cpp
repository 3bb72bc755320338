#include "http/http_session.hpp"

#include "http/http_framing.hpp"
#include "http/print_input.hpp"
#include "http/request_head.hpp"
#include "http/routes.hpp"
#include "platform/thread.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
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
constexpr std::string_view TOO_MANY_CONNECTIONS = "server is busy: too many connections";
constexpr std::string_view TOO_MANY_BYTES = "server is busy: too many request bytes waiting";
constexpr std::size_t DRAIN_BYTES = 4096;
// A JSON body up to this size is read on the connection's thread; a longer one, or one whose
// logo must be fetched, is prepared on a thread of its own.
constexpr std::size_t READ_IN_PLACE_BYTES = 64 * 1024;
constexpr std::size_t PREPARE_STACK = 1024 * 1024;

std::string_view view(boost::beast::string_view text) {
    return {text.data(), text.size()};
}

std::string now_date() {
    return http_date(std::chrono::system_clock::now());
}

std::int64_t now_ticks() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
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

// The connection's buffer as the head parser sees it: the bytes it takes for a head pass the
// fold scan on their way out, since the parser joins folded lines without a word.
class ScannedBuffer {
public:
    using const_buffers_type = beast::flat_buffer::const_buffers_type;
    using mutable_buffers_type = beast::flat_buffer::mutable_buffers_type;

    ScannedBuffer(beast::flat_buffer& buffer, FoldScan& scan) : buffer_(&buffer), scan_(&scan) {}

    std::size_t size() const { return buffer_->size(); }
    std::size_t max_size() const { return buffer_->max_size(); }
    std::size_t capacity() const { return buffer_->capacity(); }
    const_buffers_type data() const { return buffer_->data(); }
    mutable_buffers_type prepare(std::size_t n) { return buffer_->prepare(n); }
    void commit(std::size_t n) { buffer_->commit(n); }
    void consume(std::size_t n) {
        const auto data = buffer_->data();
        scan_->feed({static_cast<const char*>(data.data()), std::min(n, data.size())});
        buffer_->consume(n);
    }

private:
    beast::flat_buffer* buffer_;
    FoldScan* scan_;
};

// What a busy answer is framed for when no request has been read: a plain HTTP/1.1 GET.
struct UnreadRequest final : HttpRequest {
    std::string_view method() const override { return "GET"; }
    std::string_view target() const override { return "/"; }
    unsigned version() const override { return 11; }
    std::span<const HttpHeader> headers() const override { return {}; }
    PrintInput take_print_input() override { return {}; }
};

class Session;

class SessionRequest final : public PendingRequest {
public:
    explicit SessionRequest(const http::request<http::string_body>& head)
        : method_(head.method_string()), target_(head.target()), version_(head.version()) {
        for (const auto& field : head) {
            headers_.push_back({std::string(field.name_string()), std::string(field.value())});
        }
        input_.body = std::unexpected(BodyError{"the body was not read"});
    }

    std::string_view method() const override { return method_; }
    std::string_view target() const override { return target_; }
    unsigned version() const override { return version_; }
    std::span<const HttpHeader> headers() const override { return headers_; }

    PrintInput take_print_input() override {
        PrintInput taken = std::move(input_);
        input_ = PrintInput{};
        input_.body = std::unexpected(BodyError{"the body was already read"});
        return taken;
    }

    void send_answer(std::string bytes, bool keep_alive) override;

    void set_print_input(PrintInput input) { input_ = std::move(input); }
    // The body's bytes stay counted until the request has been answered and goes.
    void hold(HeldBytes held) { held_ = std::move(held); }

    // Only a queued request points back at its connection, so that no cycle outlives a server.
    void attach(std::shared_ptr<Session> session) { session_ = std::move(session); }

private:
    std::shared_ptr<Session> session_;
    std::string method_;
    std::string target_;
    unsigned version_;
    std::vector<HttpHeader> headers_;
    PrintInput input_;
    HeldBytes held_;
};

class Session : public Connection, public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, std::shared_ptr<RequestQueue> queue,
            std::shared_ptr<ConnectionSet> connections, const ServerLimits& limits)
        : socket_(std::move(socket)), timer_(socket_.get_executor()), queue_(std::move(queue)),
          connections_(std::move(connections)), limits_(limits),
          buffer_(limits.head_bytes + 16 * 1024), head_buffer_(buffer_, fold_scan_) {
        error_code ignored;
        socket_.non_blocking(true, ignored); // the request thread's send never waits
    }

    ~Session() override { connections_->remove(admission_); }

    void start(ConnectionSet::Admission admission) {
        admission_ = admission;
        if (admission == ConnectionSet::Admission::refused) {
            return;
        }
        asio::dispatch(socket_.get_executor(), [self = shared_from_this()] {
            if (self->admission_ == ConnectionSet::Admission::busy) {
                self->phase_ = Phase::busy;
                return self->refuse_busy(TOO_MANY_CONNECTIONS);
            }
            self->read_head();
        });
    }

    void shut_down() override {
        asio::post(socket_.get_executor(), [self = shared_from_this()] {
            self->closing_ = true;
            if (!self->writing_ && !self->lingering_) {
                self->close();
            }
        });
    }

    std::int64_t idle_since() const override { return idle_since_.load(); }

    bool claim_for_eviction(std::int64_t seen) override {
        return seen != NOT_IDLE && idle_since_.compare_exchange_strong(seen, NOT_IDLE);
    }

    void evict() override {
        asio::post(socket_.get_executor(), [self = shared_from_this()] {
            if (self->phase_ != Phase::busy) {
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
    enum class Phase {
        reading,   // no request of its own has arrived whole: may make room for another
        busy,      // a request is prepared, waits, is answered, or a refusal is written
        lingering, // closing after the last answer
    };

    void set_phase(Phase phase) {
        phase_ = phase;
        // A busy answer holds no slot, so closing it would make no room.
        const bool served = admission_ == ConnectionSet::Admission::served;
        idle_since_ = !served || phase == Phase::busy ? NOT_IDLE
                      : phase == Phase::reading       ? now_ticks()
                                                      : 0;
    }

    void read_head() {
        set_phase(Phase::reading);
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(limits_.head_bytes));
        // The announced length is checked against our own limit once the head is in (an empty
        // limit would refuse every length here).
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        close_after_ = false;
        request_.reset();
        held_ = HeldBytes(connections_);
        fold_scan_.reset();
        arm(limits_.head_timeout);
        http::async_read_header(
            socket_, head_buffer_, *parser_,
            [self = shared_from_this()](error_code ec, std::size_t) { self->on_head(ec); });
    }

    void on_head(error_code ec) {
        const bool timed_out = disarm();
        if (closed_) {
            return;
        }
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
        if (fold_scan_.found()) {
            return refuse(400, error_json("malformed request: obsolete line folding"));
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
        // The parser takes a list that does not end in chunked for no body at all, and decodes
        // chunks under any coding: either way the body would be misread.
        if (auto refusal = check_transfer_codings(request_->headers())) {
            return refuse(refusal->status, error_json(refusal->message));
        }
        const bool has_body = !parser_->is_done();
        if (!route_reads_body(request_->method(), request_->target())) {
            // Nothing reads this body: answer, then close instead of reading it.
            close_after_ = has_body;
            return enqueue();
        }
        if (!has_body) {
            return hand_over(std::string());
        }
        if (const auto length = parser_->content_length(); length && *length > limits_.body_bytes) {
            return fail_body(true);
        } else if (length && !held_.grow_to(*length)) {
            return refuse_busy(TOO_MANY_BYTES);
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
        read_body_part();
    }

    // A piece at a time, so that a body whose length is not announced is counted as it grows.
    void read_body_part() {
        http::async_read_some(
            socket_, buffer_, *parser_,
            [self = shared_from_this()](error_code ec, std::size_t) { self->on_body_part(ec); });
    }

    void on_body_part(error_code ec) {
        if (closed_) {
            return;
        }
        if (!ec && !parser_->content_length() && !held_.grow_to(parser_->get().body().capacity())) {
            disarm();
            return refuse_busy(TOO_MANY_BYTES);
        }
        if (!ec && !parser_->is_done()) {
            return read_body_part();
        }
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
        hand_over(std::move(parser_->get().body()));
    }

    // The request still goes to the routes, which answer the failure; the rest of the body
    // may still be on its way, so the connection closes after that answer.
    void fail_body(bool too_large, std::string message = {}) {
        if (too_large) {
            message =
                "request body is larger than " + std::to_string(limits_.body_bytes) + " bytes";
        }
        close_after_ = true;
        hand_over(std::unexpected(BodyError{std::move(message), too_large}));
    }

    // A print request read whole: its body is read as a print request and its logo fetched
    // here, so that only this request waits for them.
    void hand_over(BodyResult body) {
        set_phase(Phase::busy);
        const auto headers = request_->headers();
        const bool read_here =
            !body || body->size() <= READ_IN_PLACE_BYTES || !is_json_request(headers);
        PrintInput input;
        if (read_here) {
            input = read_print_input(headers, std::move(body));
            if (logo_to_fetch(input) == nullptr) {
                request_->set_print_input(std::move(input));
                return enqueue();
            }
        } else {
            input.body = std::move(body);
        }
        prepare_aside(std::move(input),
                      read_here ? std::vector<HttpHeader>{}
                                : std::vector<HttpHeader>(headers.begin(), headers.end()));
    }

    // On a thread of its own, which keeps the I/O thread running until its result is posted
    // back; headers given means the body is still to be read.
    void prepare_aside(PrintInput input, std::vector<HttpHeader> headers) {
        auto& io = static_cast<asio::io_context&>(
            asio::query(socket_.get_executor(), asio::execution::context));
        auto work = asio::make_work_guard(io.get_executor());
        const bool started = platform::start_detached_thread(
            PREPARE_STACK, [self = shared_from_this(), input = std::move(input),
                            headers = std::move(headers), work = std::move(work)]() mutable {
                if (!headers.empty()) {
                    input = read_print_input(headers, std::move(input.body));
                }
                bool busy = false;
                if (const std::string* url = logo_to_fetch(input)) {
                    ConnectionSet& connections = *self->connections_;
                    busy = !connections.take_slot();
                    if (!busy) {
                        input.logo = download_logo(*url, self->limits_.logo_download,
                                                   connections.stopping());
                        connections.give_back_slot();
                    }
                }
                auto strand = self->socket_.get_executor();
                asio::post(strand, [self = std::move(self), input = std::move(input),
                                    busy]() mutable { self->on_prepared(std::move(input), busy); });
                // Last, once nothing here refers to the I/O objects any more.
                work.reset();
            });
        if (!started) {
            refuse_busy(TOO_MANY_CONNECTIONS);
        }
    }

    void on_prepared(PrintInput input, bool busy) {
        if (closing_ || closed_) {
            return close();
        }
        if (busy) {
            return refuse_busy(TOO_MANY_CONNECTIONS);
        }
        request_->set_print_input(std::move(input));
        enqueue();
    }

    void enqueue() {
        // No timer runs while the request waits: a queued request is never dropped.
        set_phase(Phase::busy);
        request_->hold(std::move(held_));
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
        set_phase(Phase::busy);
        write(frame_refusal(status, content_type, body, now_date()), [this] { linger_close(); });
    }

    // The print service's own answer form, so that a page can read why.
    void refuse_busy(std::string_view why) {
        set_phase(Phase::busy);
        held_ = HeldBytes();
        const UnreadRequest unread;
        const HttpRequest& request = request_ ? static_cast<const HttpRequest&>(*request_) : unread;
        write(frame_answer(error_response(503, why), request, now_date()),
              [this] { linger_close(); });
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
        set_phase(Phase::lingering);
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
        closed_ = true;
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
    std::shared_ptr<ConnectionSet> connections_;
    ServerLimits limits_;
    beast::flat_buffer buffer_;
    FoldScan fold_scan_;
    ScannedBuffer head_buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<SessionRequest> request_;
    HeldBytes held_;
    std::string out_;
    std::uint64_t timer_generation_ = 0;
    ConnectionSet::Admission admission_ = ConnectionSet::Admission::refused;
    Phase phase_ = Phase::busy;
    std::atomic<std::int64_t> idle_since_{NOT_IDLE};
    bool timed_out_ = false;
    bool close_after_ = false;
    bool writing_ = false;   // an answer is on its way out
    bool closing_ = false;   // the server is shutting down
    bool lingering_ = false; // closing, after a last answer
    bool closed_ = false;
};

void SessionRequest::send_answer(std::string bytes, bool keep_alive) {
    session_->deliver(std::move(bytes), keep_alive);
}

} // namespace

void start_session(tcp::socket socket, std::shared_ptr<RequestQueue> queue,
                   std::shared_ptr<ConnectionSet> connections, const ServerLimits& limits) {
    auto session =
        std::make_shared<Session>(std::move(socket), std::move(queue), connections, limits);
    session->start(connections->add(session));
}

} // namespace velquor
