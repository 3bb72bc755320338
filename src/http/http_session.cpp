#include "http/http_session.hpp"

#include "http/aside_thread.hpp"
#include "http/connection_stream.hpp"
#include "http/http_framing.hpp"
#include "http/print_preparation.hpp"
#include "http/received_request.hpp"
#include "http/request_deadline.hpp"
#include "http/request_reading.hpp"
#include "http/routes.hpp"

#include <boost/asio/post.hpp>

#include <chrono>
#include <cstdint>
#include <string>

namespace velquor {
namespace {

namespace asio = boost::asio;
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
        : stream_(std::move(socket), limits.write_timeout, limits.linger),
          deadline_(stream_.executor()), queue_(std::move(queue)),
          connections_(std::move(connections)), limits_(limits), reader_(limits) {
        stream_.on_close([this] { on_closed(); });
    }

    ~Session() override { connections_->remove(admission_); }

    void start() {
        // Past the deadline, the read in progress ends, and the request is answered then.
        deadline_.bind(weak_from_this(), [this] {
            error_code ignored;
            stream_.stream().socket().cancel(ignored);
        });
        connections_->admit(shared_from_this(), [self = shared_from_this()](Admission admission) {
            asio::post(self->stream_.executor(), [self, admission] {
                self->admission_ = admission; // given back when the session goes
                if (self->stream_.closed()) {
                    return; // shut down while it waited for room
                }
                if (admission == Admission::served) {
                    return self->read_head();
                }
                admission == Admission::busy ? self->answer_unavailable(TOO_MANY_CONNECTIONS)
                                             : self->close();
            });
        });
    }

    // Every request whose head was read is answered: one whose body still arrives is told the
    // server is restarting, one being prepared or queued gets its answer when that is done, and
    // an answer on its way out is finished. A connection without a request closes.
    void shut_down() override {
        asio::post(stream_.executor(), [self = shared_from_this()] {
            error_code ignored;
            if (self->phase_ == Phase::reading_body) {
                self->stream_.stream().socket().cancel(ignored); // its read ends, answers then
            } else if (self->phase_ == Phase::admitting || self->phase_ == Phase::reading_head) {
                self->close();
            }
        });
    }

    void evict(std::int64_t seen, std::function<void(bool)> done) override {
        asio::post(stream_.executor(), [self = shared_from_this(), seen, done] {
            // Bytes that wait unread in the socket count as received: perhaps a whole request.
            error_code ec;
            const bool idle = self->phase_ == Phase::lingering ||
                              (self->waits_for_request() && self->marked_idle_since(seen) &&
                               self->stream_.stream().socket().available(ec) == 0 && !ec);
            if (idle) {
                self->close();
            } else if (self->waits_for_request()) {
                self->mark_idle_since(now_ticks());
            }
            done(idle);
        });
    }

private:
    enum class Phase {
        admitting,    // waits for room under the connection bound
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
        if (!waits_for_request()) {
            deadline_.stop();
        }
        // A busy answer holds no slot, so closing it would make no room.
        if (admission_ != Admission::served ||
            (!waits_for_request() && phase != Phase::lingering)) {
            mark_idle_since(NOT_IDLE);
        } else if (!was_waiting) {
            mark_idle_since(phase == Phase::lingering ? 0 : now_ticks());
        }
    }

    bool stopping() const { return connections_->stopping().stop_requested(); }

    // Reading

    void read_head() {
        set_phase(Phase::reading_head);
        close_after_ = false;
        request_.reset();
        held_ = HeldBytes(connections_);
        reader_.next_request();
        deadline_.start(limits_.head_timeout);
        // A request may already wait in what was read after the one before.
        on_head(reader_.read_head(false));
    }

    void read_more() {
        if (deadline_.passed()) {
            return phase_ == Phase::reading_head ? on_head(reader_.head_timed_out())
                                                 : fail_body(RequestReader::body_too_slow());
        }
        stream_.stream().async_read_some(
            reader_.space(), [self = shared_from_this()](error_code ec, std::size_t count) {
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
            mark_idle_since(now_ticks());
        }
        reader_.received(count);
        const bool peer_done = ec == asio::error::eof;
        phase_ == Phase::reading_head ? on_head(reader_.read_head(peer_done))
                                      : on_body(reader_.read_body(peer_done));
    }

    void on_head(HeadStep step) {
        using Body = HeadStep::Body;
        switch (step.kind) {
        case HeadStep::Kind::more:
            return read_more();
        case HeadStep::Kind::close:
            return close();
        case HeadStep::Kind::refuse:
            set_phase(Phase::answering);
            stream_.out() = frame_refusal(step.refusal.status, step.refusal.content_type,
                                          step.refusal.body, http_date_now());
            return write([this] { linger(); });
        case HeadStep::Kind::request:
            break;
        }
        if (step.body == Body::none || step.body == Body::unread) {
            // Nothing reads an unread body: answer, then close instead of reading it.
            close_after_ = step.body == Body::unread;
            return answer_or_enqueue();
        }
        request_ = std::make_shared<ReceivedRequest>(reader_.take_head());
        if (step.body == Body::empty) {
            return hand_over(std::string());
        }
        if (step.body == Body::too_large) {
            return fail_body(reader_.body_too_large());
        }
        if (const auto length = reader_.content_length(); length && !held_.grow_to(*length)) {
            return answer_unavailable(TOO_MANY_BYTES);
        }
        if (!step.expects_continue) {
            return read_body();
        }
        set_phase(Phase::continuing);
        stream_.out() = frame_continue(http_date_now());
        write([this] { read_body(); });
    }

    void read_body() {
        if (stopping()) {
            return answer_unavailable(RESTARTING);
        }
        set_phase(Phase::reading_body);
        deadline_.start(limits_.body_timeout);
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

    // Preparing, beside the request thread: only this request waits for its logo.

    void hand_over(BodyResult body) {
        set_phase(Phase::preparing);
        PrintWork work = receive_print(request_->headers(), std::move(body), std::move(held_));
        if (PrintInput* input = ready_for_queue(work)) {
            return enqueue(std::move(*input));
        }
        const bool started = run_aside(
            stream_.executor(),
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
        if (stopping() || !prepared) {
            return answer_unavailable(stopping() ? RESTARTING : prepared.error());
        }
        enqueue(std::move(*prepared));
    }

    // The next request, or the end of the connection.
    auto after_answer(bool keep_alive) {
        return [this, keep_alive] {
            keep_alive && !stopping() ? read_head() : linger();
        };
    }

    // What needs neither the printers nor the settings is answered here and now: nothing earlier
    // on this connection still waits, as it reads one request at a time.
    void answer_or_enqueue() {
        const HeadView head(reader_.head());
        if (const Answer* answer = answer_without_state(head.method(), head.target())) {
            set_phase(Phase::answering);
            stream_.out().clear();
            append_answer(stream_.out(), *answer, head, http_date_now());
            return write(after_answer(keeps_alive(head) && !close_after_));
        }
        request_ = std::make_shared<ReceivedRequest>(reader_.take_head());
        enqueue();
    }

    void enqueue(PrintInput input = {}) {
        // No deadline runs while the request waits: a queued request is never dropped.
        set_phase(Phase::queued);
        request_->set_print_input(std::move(input));
        request_->answer_through([self = shared_from_this()](std::string bytes, bool keep_alive) {
            // From the request thread: the rest goes on on the connection's strand.
            asio::post(self->stream_.executor(),
                       [self, bytes = std::move(bytes), keep_alive]() mutable {
                           self->write_answer(std::move(bytes), keep_alive && !self->close_after_);
                       });
        });
        if (!queue_->push_request(request_)) {
            request_->answer_through(nullptr);
            return answer_unavailable(RESTARTING);
        }
        request_.reset();
    }

    // Answering

    void write_answer(std::string bytes, bool keep_alive) {
        if (phase_ != Phase::closed) {
            set_phase(Phase::answering);
            stream_.out() = std::move(bytes);
            write(after_answer(keep_alive));
        }
    }

    // The print service's own answer form, so that a page can read why.
    void answer_unavailable(std::string_view why) {
        set_phase(Phase::answering);
        held_ = HeldBytes();
        const HeadView unread(unread_head());
        const HttpRequest& request = request_ ? static_cast<const HttpRequest&>(*request_) : unread;
        stream_.out() = frame_answer(error_response(503, why), request, http_date_now());
        write([this] { linger(); });
    }

    template <typename Next> void write(Next next) { stream_.write(shared_from_this(), next); }

    void linger() {
        set_phase(Phase::lingering);
        stream_.linger(shared_from_this());
    }

    void close() { stream_.close(); }

    void on_closed() {
        phase_ = Phase::closed;
        mark_idle_since(NOT_IDLE);
        deadline_.cancel();
        // With its socket gone it holds no slot, though handlers still to run hold the session.
        connections_->remove(std::exchange(admission_, Admission::refused));
    }

    ConnectionStream stream_;
    RequestDeadline deadline_;
    std::shared_ptr<RequestQueue> queue_;
    std::shared_ptr<ConnectionSet> connections_;
    ServerLimits limits_;
    RequestReader reader_;
    std::shared_ptr<ReceivedRequest> request_;
    HeldBytes held_; // the body's bytes until the input takes them
    Admission admission_ = Admission::refused;
    Phase phase_ = Phase::admitting;
    bool close_after_ = false; // the current request's answer is the connection's last
};

} // namespace

void start_session(ConnectionSocket socket, std::shared_ptr<RequestQueue> queue,
                   std::shared_ptr<ConnectionSet> connections, const ServerLimits& limits) {
    std::make_shared<Session>(std::move(socket), std::move(queue), std::move(connections), limits)
        ->start();
}

} // namespace velquor
