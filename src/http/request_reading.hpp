// Reading one request after another off the bytes a connection receives, apart from the socket:
// the head with every refusal the HTTP layer makes of it, then the body within its bound. The
// connection hands it what it reads; the fuzz target hands it bytes in pieces of its choosing.
#pragma once

#include "http/http_request.hpp"
#include "http/request_head.hpp"
#include "http/server_limits.hpp"

#include <utility>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquor {

// The request line and headers as received.
struct RequestHead {
    std::string method;
    std::string target;
    unsigned version = 11;
    std::vector<HttpHeader> headers;
};

// What the bytes of a head have given so far.
struct HeadStep {
    enum class Kind {
        more,    // the head is not whole yet
        close,   // nothing to answer: the peer went before a request began, or in the middle of one
        refuse,  // answer `refusal`, then close
        request, // the head is in (the reader's head()), and `body` says what comes next
    };
    enum class Body {
        none,      // the route reads no body and none came
        unread,    // a body came that the route does not read: answer, then close
        empty,     // the route reads a body and it is empty
        too_large, // the announced length is over the bound: the route answers the failure
        read,      // read it, after an interim 100 answer when `expects_continue`
    };
    Kind kind = Kind::more;
    HeadRefusal refusal;
    Body body = Body::none;
    bool expects_continue = false;
};

// What the bytes of a body have given so far.
struct BodyStep {
    enum class Kind { more, done, failed };
    Kind kind = Kind::more;
    BodyError error;
};

class RequestReader {
public:
    explicit RequestReader(const ServerLimits& limits);

    // Room for the next bytes from the peer: one read's worth at most, and never more than the
    // head bound buffered.
    boost::asio::mutable_buffer space();
    // `count` bytes were written into the space.
    void received(std::size_t count);

    // Starts on the next request; bytes already received belong to its head.
    void next_request();
    // Parses the head as far as the bytes go; `peer_done` when no more will come.
    HeadStep read_head(bool peer_done);
    // The step for a head that did not arrive whole within its time.
    HeadStep head_timed_out() const;
    // The head read last. Taking it leaves nothing to reuse for the next.
    const RequestHead& head() const { return head_; }
    RequestHead take_head() { return std::move(head_); }

    // Parses the body as far as the bytes go, once read_head asked for it to be read.
    BodyStep read_body(bool peer_done);
    // The memory the body takes so far, and the length its head announced.
    std::size_t body_capacity() const;
    std::optional<std::uint64_t> content_length() const;
    std::string take_body();
    BodyError body_too_large() const;
    static BodyError body_too_slow();

private:
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

    HeadStep head_failed(const boost::beast::error_code& ec) const;
    HeadStep head_read();

    ServerLimits limits_;
    boost::beast::flat_buffer buffer_;
    std::optional<Parser> parser_;
    RequestHead head_;
    FoldScan fold_scan_;
    std::size_t head_size_ = 0;
};

} // namespace velquor
