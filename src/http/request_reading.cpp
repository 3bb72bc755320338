#include "http/request_reading.hpp"

#include "http/routes.hpp"

#include <boost/beast/core/read_size.hpp>
#include <boost/beast/http/error.hpp>

#include <iterator>
#include <limits>

namespace velquor {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

// What one read from the socket may bring at most.
constexpr std::size_t READ_BYTES = 64 * 1024;

std::string_view view(beast::string_view text) {
    return {text.data(), text.size()};
}

HeadStep step_of(HeadStep::Kind kind) {
    HeadStep step;
    step.kind = kind;
    return step;
}

HeadStep refused(HeadRefusal refusal) {
    HeadStep step = step_of(HeadStep::Kind::refuse);
    step.refusal = std::move(refusal);
    return step;
}

BodyStep body_step(BodyStep::Kind kind, BodyError error = {}) {
    return {kind, std::move(error)};
}

} // namespace

// The buffer holds at most a head: the parser takes the request line as soon as it is whole and
// the headers only together, and a body's bytes pass on into the body as they come.
RequestReader::RequestReader(const ServerLimits& limits)
    : limits_(limits), buffer_(limits.head_bytes) {
    next_request();
}

boost::asio::mutable_buffer RequestReader::space() {
    return buffer_.prepare(beast::read_size(buffer_, READ_BYTES));
}

void RequestReader::received(std::size_t count) {
    buffer_.commit(count);
}

void RequestReader::next_request() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.head_bytes));
    // The announced length is checked against our own limit once the head is in (the parser's
    // would refuse it before the routes could answer).
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    fold_scan_.reset();
    head_size_ = 0;
}

HeadStep RequestReader::read_head(bool peer_done) {
    beast::error_code ec = http::error::need_more;
    if (buffer_.size() > 0) {
        const auto data = buffer_.data();
        const std::size_t used = parser_->put(data, ec);
        fold_scan_.feed({static_cast<const char*>(data.data()), used});
        head_size_ += used;
        buffer_.consume(used);
        if (!ec && parser_->is_header_done()) {
            return head_read();
        }
    }
    if (ec && ec != http::error::need_more) {
        return head_failed(ec);
    }
    // What waits in the buffer is all of the head but its request line.
    if (buffer_.size() >= limits_.head_bytes) {
        return refused(head_too_large(limits_.head_bytes));
    }
    return step_of(peer_done ? HeadStep::Kind::close : HeadStep::Kind::more);
}

HeadStep RequestReader::head_timed_out() const {
    // An idle persistent connection just closes.
    return parser_->got_some() ? refused(head_too_slow()) : step_of(HeadStep::Kind::close);
}

HeadStep RequestReader::head_failed(const beast::error_code& ec) const {
    if (ec == http::error::header_limit) {
        return refused(head_too_large(limits_.head_bytes));
    }
    const auto data = buffer_.data();
    if (ec == http::error::bad_version &&
        names_other_version({static_cast<const char*>(data.data()), data.size()})) {
        return refused(version_refusal());
    }
    return refused(malformed(ec.message()));
}

HeadStep RequestReader::head_read() {
    // The parser holds the headers to its limit, not the request line with them.
    if (head_size_ > limits_.head_bytes) {
        return refused(head_too_large(limits_.head_bytes));
    }
    if (fold_scan_.found()) {
        return refused(folded_line_refusal());
    }
    // Filled in place: what the last head took stays allocated for the next.
    const auto& parsed = parser_->get();
    RequestHead& head = head_;
    head.method.assign(view(parsed.method_string()));
    head.target.assign(view(parsed.target()));
    head.version = parsed.version();
    head.headers.resize(static_cast<std::size_t>(std::distance(parsed.begin(), parsed.end())));
    auto header = head.headers.begin();
    for (const auto& field : parsed) {
        header->name.assign(view(field.name_string()));
        header->value.assign(view(field.value()));
        ++header;
    }
    const auto expects_continue = check_expectations(head.headers, head.version);
    if (!expects_continue) {
        return refused(expects_continue.error());
    }
    if (auto refusal = check_transfer_codings(head.headers)) {
        return refused(std::move(*refusal));
    }

    HeadStep step = step_of(HeadStep::Kind::request);
    const bool has_body = !parser_->is_done();
    const auto length = parser_->content_length();
    if (!route_reads_body(head.method, head.target)) {
        step.body = has_body ? HeadStep::Body::unread : HeadStep::Body::none;
    } else if (!has_body) {
        step.body = HeadStep::Body::empty;
    } else if (length && *length > limits_.body_bytes) {
        step.body = HeadStep::Body::too_large;
    } else {
        step.body = HeadStep::Body::read;
        step.expects_continue = *expects_continue;
        parser_->body_limit(limits_.body_bytes);
    }
    return step;
}

BodyStep RequestReader::read_body(bool peer_done) {
    while (buffer_.size() > 0 && !parser_->is_done()) {
        beast::error_code ec;
        const std::size_t used = parser_->put(buffer_.data(), ec);
        buffer_.consume(used);
        if (ec == http::error::need_more || (!ec && used == 0)) {
            break;
        }
        if (ec == http::error::body_limit) {
            return body_step(BodyStep::Kind::failed, body_too_large());
        }
        if (ec) {
            return body_step(BodyStep::Kind::failed, {ec.message()});
        }
    }
    if (parser_->is_done()) {
        return body_step(BodyStep::Kind::done);
    }
    if (peer_done) {
        beast::error_code ec;
        parser_->put_eof(ec);
        return ec ? body_step(BodyStep::Kind::failed, {ec.message()})
                  : body_step(BodyStep::Kind::done);
    }
    if (buffer_.size() >= limits_.head_bytes) {
        // A chunk's header line that fills the buffer.
        const beast::error_code overflow = http::error::buffer_overflow;
        return body_step(BodyStep::Kind::failed, {overflow.message()});
    }
    return body_step(BodyStep::Kind::more);
}

std::size_t RequestReader::body_capacity() const {
    return parser_->get().body().capacity();
}

std::optional<std::uint64_t> RequestReader::content_length() const {
    const auto length = parser_->content_length();
    return length ? std::optional<std::uint64_t>(*length) : std::nullopt;
}

std::string RequestReader::take_body() {
    return std::move(parser_->get().body());
}

BodyError RequestReader::body_too_large() const {
    return {"request body is larger than " + std::to_string(limits_.body_bytes) + " bytes", true};
}

BodyError RequestReader::body_too_slow() {
    return {"timed out waiting for the body"};
}

} // namespace velquor
