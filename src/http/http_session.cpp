#include "http/http_session.hpp"

#include "http/aside_thread.hpp"
#include "http/http_framing.hpp"
#include "http/print_preparation.hpp"
#include "http/received_request.hpp"
#include "http/request_reading.hpp"
#include "http/routes.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/basic_stream.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

namespace velquor {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

std::int64_t now_ticks() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

// What a busy answer is framed for when no request has been read: a plain HTTP/1.1 GET.
const RequestHead& unread_head() {
    static const RequestHead head{"GET", "/", 11, {}};
    return head;
}

class Session : public Connection, public std::enable_shared_from_this<Session> {
public:
    using Admission = ConnectionSet::Admission;

    Session(ConnectionSocket socket, std::shared_ptr<RequestQueue> queue,
            std::shared_ptr<ConnectionSet> connections, const ServerLimits& limits)
        : stream_(std::move(socket)), deadline_(stream_.get_executor()), queue_(std::move(queue)),
          connections_(std::move(connections)), limits_(limits), reader_(limits) {
        error_code ignored;
        stream_.socket().non_blocking(true, ignored); // for the writes tried at once
    }

    ~Session() override { connections_->remove(admission_); }

    void start() {
        connections_->admit(shared_from_this(), [self = shared_from_this()](Admission admission) {
            asio::post(self->stream_.get_executor(), [self, admission] {
                self->admission_ = admission;
                if (admission == Admission::refused) {
                    return self->close();
                }
                if (admission == Admission::busy) {
                    return self->answer_unavailable(TOO_MANY_CONNECTIONS);
                }
                self->read_head();
            });
        });
    }

    // Every request whose head was read is answered: one waiting for its body is told the
    // server is restarting, one being prepared or queued gets its answer when that is done, and
    // an answer on its way out is finished. A connection without a request closes.
    void shut_down() override {
        asio::post(stream_.get_executor(), [self = shared_from_this()] {
            switch (self->phase_) {
            case Phase::admitting:
            case Phase::reading_head:
                return self->close();
            case Phase::reading_body: {
                // Its read ends, and answers then.
                error_code ignored;
                self->stream_.socket().cancel(ignored);
                return;
            }
            default:
                return;
            }
        });
    }

    std::int64_t idle_since() const override { return idle_since_.load(); }

    bool claim_for_eviction(std::int64_t seen) override {
        return seen != NOT_IDLE && idle_since_.compare_exchange_strong(seen, NOT_IDLE);
    }

    void evict(std::int64_t seen, std::function<void(bool)> done) override {
        asio::post(stream_.get_executor(), [self = shared_from_this(), seen, done] {
            // Bytes that wait unread in the socket count as received: perhaps a whole request.
            error_code ec;
            const bool idle = self->phase_ == Phase::lingering ||
                              (self->waits_for_request() && self->idle_mark_ == seen &&
                               self->stream_.socket().available(ec) == 0 && !ec);
            if (idle) {
                self->close();
            } else if (self->waits_for_request()) {
                self->publish_idle(now_ticks());
            }
            done(idle);
        });
    }

private:
    enum class Phase {
        admitting,    // not yet started
        reading_head, // waits for a request of its own: may make room for another connection
        continuing,   // writes the interim 100 answer
        reading_body, // the head is in, its body arrives
        preparing,    // the body is read; its print input is being prepared
        queued,       // waits for the request thread's answer
        answering,    // an answer is on its way out
        lingering,    // half-closed after its last answer, draining what the peer still sends
        closed,
    };

    bool waits_for_request() const {
        return phase_ == Phase::reading_head || phase_ == Phase::reading_body;
    }

    void set_phase(Phase phase) {
        const bool was_waiting = waits_for_request();
        phase_ = phase;
        // A busy answer holds no slot, so closing it would make no room.
        if (admission_ != Admission::served ||
            (!waits_for_request() && phase != Phase::lingering)) {
            publish_idle(NOT_IDLE);
        } else if (phase == Phase::lingering) {
            publish_idle(0);
        } else if (!was_waiting) {
            publish_idle(now_ticks());
        }
    }

    void publish_idle(std::int64_t since) {
        idle_mark_ = since;
        idle_since_ = since;
    }

    // Reading

    void read_head() {
        set_phase(Phase::reading_head);
        ++request_number_;
        close_after_ = false;
        request_.reset();
        held_ = HeldBytes(connections_);
        reader_.next_request();
        start_deadline(limits_.head_timeout);
        // A request may already wait in what was read after the one before.
        on_head(reader_.read_head(false));
    }

    void read_more() {
        if (deadline_passed()) {
            return phase_ == Phase::reading_head ? on_head(reader_.head_timed_out())
                                                 : fail_body(RequestReader::body_too_slow());
        }
        stream_.async_read_some(reader_.space(),
                                [self = shared_from_this()](error_code ec, std::size_t count) {
                                    self->on_read(ec, count);
                                });
    }

    void on_read(error_code ec, std::size_t count) {
        if (!waits_for_request()) {
            return; // evicted meanwhile
        }
        if (phase_ == Phase::reading_body && stopping()) {
            return answer_unavailable(RESTARTING);
        }
        if (ec == asio::error::operation_aborted) {
            return read_more(); // the deadline passed
        }
        if (ec && ec != asio::error::eof) {
            return close();
        }
        if (count > 0) {
            publish_idle(now_ticks());
        }
        reader_.received(count);
        const bool peer_done = ec == asio::error::eof;
        if (phase_ == Phase::reading_head) {
            return on_head(reader_.read_head(peer_done));
        }
        on_body(reader_.read_body(peer_done));
    }

    void on_head(HeadStep step) {
        switch (step.kind) {
        case HeadStep::Kind::more:
            return read_more();
        case HeadStep::Kind::close:
            return close();
        case HeadStep::Kind::refuse:
            return refuse(step.refusal);
        case HeadStep::Kind::request:
            break;
        }
        if (step.body != HeadStep::Body::none && step.body != HeadStep::Body::unread) {
            request_ = std::make_shared<ReceivedRequest>(reader_.take_head());
        }
        switch (step.body) {
        case HeadStep::Body::unread:
            // Nothing reads this body: answer, then close instead of reading it.
            close_after_ = true;
            return answer_or_enqueue();
        case HeadStep::Body::none:
            return answer_or_enqueue();
        case HeadStep::Body::empty:
            return hand_over(std::string());
        case HeadStep::Body::too_large:
            return fail_body(reader_.body_too_large());
        case HeadStep::Body::read:
            break;
        }
        if (const auto length = reader_.content_length(); length && !held_.grow_to(*length)) {
            return answer_unavailable(TOO_MANY_BYTES);
        }
        if (step.expects_continue) {
            set_phase(Phase::continuing);
            return write(frame_continue(http_date_now()), [this] { read_body(); });
        }
        read_body();
    }

    void read_body() {
        if (stopping()) {
            return answer_unavailable(RESTARTING);
        }
        set_phase(Phase::reading_body);
        start_deadline(limits_.body_timeout);
        on_body(reader_.read_body(false));
    }

    void on_body(BodyStep step) {
        // A body whose length is not announced is counted as it grows.
        if (step.kind != BodyStep::Kind::failed && !reader_.content_length() &&
            !held_.grow_to(reader_.body_capacity())) {
            return answer_unavailable(TOO_MANY_BYTES);
        }
        switch (step.kind) {
        case BodyStep::Kind::more:
            return read_more();
        case BodyStep::Kind::failed:
            return fail_body(std::move(step.error));
        case BodyStep::Kind::done:
            return hand_over(reader_.take_body());
        }
    }

    // The request still goes to the routes, which answer the failure; the rest of the body
    // may still be on its way, so the connection closes after that answer.
    void fail_body(BodyError error) {
        close_after_ = true;
        hand_over(std::unexpected(std::move(error)));
    }

    // Preparing: a print request read whole has its body read as a print request and its logo
    // fetched here, so that only this request waits for them.

    void hand_over(BodyResult body) {
        set_phase(Phase::preparing);
        stop_deadline();
        const auto headers = request_->headers();
        if (!reads_in_place(headers, body)) {
            return prepare_aside(UnreadBody{std::move(body), std::move(held_)});
        }
        PrintInput input = read_print_input(headers, std::move(body));
        input.held = std::move(held_);
        if (logo_to_fetch(input) == nullptr) {
            return enqueue(std::move(input));
        }
        prepare_aside(std::move(input));
    }

    void prepare_aside(PrintWork work) {
        const bool started = run_aside(
            stream_.get_executor(),
            [request = request_, work = std::move(work), connections = connections_,
             limits = limits_]() mutable {
                return prepare_print(request->headers(), std::move(work), *connections, limits);
            },
            [self = shared_from_this()](Prepared prepared) {
                self->on_prepared(std::move(prepared));
            });
        if (!started) {
            answer_unavailable(TOO_MANY_CONNECTIONS);
        }
    }

    void on_prepared(Prepared prepared) {
        if (phase_ == Phase::closed) {
            return;
        }
        if (stopping()) {
            return answer_unavailable(RESTARTING);
        }
        if (!prepared) {
            return answer_unavailable(prepared.error());
        }
        enqueue(std::move(*prepared));
    }

    // The next request, or the end of the connection.
    auto after_answer(bool keep_alive) {
        return [this, keep_alive] {
            if (keep_alive && !stopping()) {
                return read_head();
            }
            linger();
        };
    }

    // What needs neither the printers nor the settings is answered here and now: nothing earlier
    // on this connection still waits, as it reads one request at a time.
    void answer_or_enqueue() {
        const HeadView head(reader_.head());
        if (const Answer* answer = answer_without_state(head.method(), head.target())) {
            stop_deadline();
            set_phase(Phase::answering);
            out_.clear();
            append_answer(out_, *answer, head, http_date_now());
            return write_out(after_answer(keeps_alive(head) && !close_after_));
        }
        request_ = std::make_shared<ReceivedRequest>(reader_.take_head());
        enqueue();
    }

    void enqueue(PrintInput input = {}) {
        // No deadline runs while the request waits: a queued request is never dropped.
        set_phase(Phase::queued);
        stop_deadline();
        request_->set_print_input(std::move(input));
        request_->answer_through([self = shared_from_this()](std::string bytes, bool keep_alive) {
            self->deliver(std::move(bytes), keep_alive);
        });
        if (!queue_->push_request(request_)) {
            request_->answer_through(nullptr);
            return answer_unavailable(RESTARTING);
        }
        request_.reset();
    }

    // Answering

    // From the request thread: the rest goes on on the connection's strand.
    void deliver(std::string bytes, bool keep_alive) {
        asio::post(stream_.get_executor(),
                   [self = shared_from_this(), bytes = std::move(bytes), keep_alive]() mutable {
                       if (self->phase_ == Phase::closed) {
                           return;
                       }
                       self->write_answer(std::move(bytes), keep_alive && !self->close_after_);
                   });
    }

    void write_answer(std::string bytes, bool keep_alive) {
        set_phase(Phase::answering);
        write(std::move(bytes), after_answer(keep_alive));
    }

    void refuse(const HeadRefusal& refusal) {
        set_phase(Phase::answering);
        stop_deadline();
        write(frame_refusal(refusal.status, refusal.content_type, refusal.body, http_date_now()),
              [this] { linger(); });
    }

    // The print service's own answer form, so that a page can read why.
    void answer_unavailable(std::string_view why) {
        set_phase(Phase::answering);
        stop_deadline();
        held_ = HeldBytes();
        const HeadView unread(unread_head());
        const HttpRequest& request = request_ ? static_cast<const HttpRequest&>(*request_) : unread;
        write(frame_answer(error_response(503, why), request, http_date_now()),
              [this] { linger(); });
    }

    // Writes the bytes whole, then goes on with next; a failed write, or one that stalls past
    // the write bound, closes the connection. Most answers fit the socket's buffer at once: then
    // no wait is set up, and next runs from the queue of handlers, not from within this call.
    template <typename Next> void write(std::string bytes, Next next) {
        out_ = std::move(bytes);
        write_out(next);
    }

    template <typename Next> void write_out(Next next) {
        error_code ec;
        const std::size_t sent = stream_.socket().write_some(asio::buffer(out_), ec);
        if (ec && ec != asio::error::would_block) {
            return close();
        }
        if (!ec && sent == out_.size()) {
            return asio::post(stream_.get_executor(), [self = shared_from_this(), next] {
                if (self->phase_ != Phase::closed) {
                    next();
                }
            });
        }
        stream_.expires_after(limits_.write_timeout);
        asio::async_write(stream_, asio::buffer(out_) + sent,
                          [self = shared_from_this(), next](error_code ec, std::size_t) {
                              self->stream_.expires_never();
                              if (ec || self->phase_ == Phase::closed) {
                                  return self->close();
                              }
                              next();
                          });
    }

    // Half-closes and drains for a while: closing with unread input would reset the
    // connection, and the peer could lose the answer just written.
    void linger() {
        set_phase(Phase::lingering);
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(limits_.linger);
        drain();
    }

    void drain() {
        stream_.async_read_some(asio::buffer(drained_),
                                [self = shared_from_this()](error_code ec, std::size_t) {
                                    ec ? self->close() : self->drain();
                                });
    }

    void close() {
        if (phase_ == Phase::closed) {
            return;
        }
        phase_ = Phase::closed;
        publish_idle(NOT_IDLE);
        deadline_.cancel(); // its wait holds the session
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
        // With its socket gone it holds no slot, though handlers still to run hold the session.
        connections_->remove(std::exchange(admission_, Admission::refused));
    }

    // The head's and the body's time: past it the request is answered, which the stream's own
    // expiry would not allow, as it closes the socket. A new deadline is only noted while the
    // timer already waits for an earlier one, so that a request costs no timer work.
    void start_deadline(std::chrono::milliseconds time) {
        deadline_at_ = std::chrono::steady_clock::now() + time;
        deadline_phase_ = phase_;
        deadline_request_ = request_number_;
        if (!timer_waiting_ || deadline_.expiry() > deadline_at_) {
            wait_for_deadline();
        }
    }

    void stop_deadline() { deadline_request_ = 0; }

    void wait_for_deadline() {
        timer_waiting_ = true;
        deadline_.expires_at(deadline_at_);
        deadline_.async_wait([self = shared_from_this(), wait = ++timer_waits_](error_code ec) {
            if (ec || wait != self->timer_waits_) {
                return; // closed, or waited for anew
            }
            self->timer_waiting_ = false;
            if (self->deadline_request_ != self->request_number_ ||
                self->deadline_phase_ != self->phase_) {
                return;
            }
            if (!self->deadline_passed()) {
                return self->wait_for_deadline();
            }
            // Its read ends, and the request is answered then.
            error_code ignored;
            self->stream_.socket().cancel(ignored);
        });
    }

    bool deadline_passed() const {
        return deadline_request_ == request_number_ && deadline_phase_ == phase_ &&
               std::chrono::steady_clock::now() >= deadline_at_;
    }

    bool stopping() const { return connections_->stopping().stop_requested(); }

    beast::basic_stream<tcp, ConnectionExecutor> stream_;
    asio::basic_waitable_timer<std::chrono::steady_clock,
                               asio::wait_traits<std::chrono::steady_clock>, ConnectionExecutor>
        deadline_;
    std::shared_ptr<RequestQueue> queue_;
    std::shared_ptr<ConnectionSet> connections_;
    ServerLimits limits_;
    RequestReader reader_;
    std::shared_ptr<ReceivedRequest> request_;
    HeldBytes held_; // the body's bytes until the input takes them
    std::string out_;
    std::array<char, 4096> drained_{};
    Admission admission_ = Admission::refused;
    Phase phase_ = Phase::admitting;
    std::atomic<std::int64_t> idle_since_{NOT_IDLE};
    std::int64_t idle_mark_ = NOT_IDLE; // what idle_since_ last said, on the strand
    std::uint64_t request_number_ = 0;
    std::chrono::steady_clock::time_point deadline_at_;
    Phase deadline_phase_ = Phase::admitting;
    std::uint64_t deadline_request_ = 0; // none
    std::uint64_t timer_waits_ = 0;
    bool timer_waiting_ = false;
    bool close_after_ = false; // the current request's answer is the connection's last
};

} // namespace

void start_session(ConnectionSocket socket, std::shared_ptr<RequestQueue> queue,
                   std::shared_ptr<ConnectionSet> connections, const ServerLimits& limits) {
    auto session =
        std::make_shared<Session>(std::move(socket), std::move(queue), connections, limits);
    session->start();
}

} // namespace velquor
