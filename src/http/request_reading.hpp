// What a connection does with the request head and body its parser read, apart from the socket,
// so that the same steps can be driven from bytes in memory.
#pragma once

#include "http/http_request.hpp"
#include "http/server_limits.hpp"

#include <utility>

#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velquor {

using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;

// The most a connection buffers while it reads a head: the head limit and some room beyond.
std::size_t read_buffer_bytes(const ServerLimits& limits);

// A fresh parser for the next head. The announced body length is checked against our own limit
// once the head is in, so the parser's own limit is off here.
void prepare_head(RequestParser& parser, const ServerLimits& limits);

// The next step after the head was read, or failed to be.
struct HeadStep {
    enum class Kind {
        close,      // nothing to answer: the peer went, or an idle connection timed out
        refuse,     // answer `status` with `body` and close
        answer,     // the routes answer without reading a body; close after when one came
        empty_body, // the route reads a body and the request has none
        too_large,  // the announced body is over the limit: the routes answer the failure
        read_body,  // read the body, after a 100 (Continue) when `expects_continue`
    };
    Kind kind = Kind::close;
    std::uint16_t status = 0;
    std::string body;
    std::string_view content_type = "application/json; charset=utf-8";
    bool close_after = false;
    bool expects_continue = false;
};

// `ec`, `timed_out` and `head_size` (the bytes the parser took) are what reading the head gave;
// `buffer` holds what was read.
HeadStep head_step(const boost::beast::error_code& ec, bool timed_out, std::size_t head_size,
                   const RequestParser& parser, const boost::beast::flat_buffer& buffer,
                   const ServerLimits& limits);

// Lifts the parser's limit to ours before the body is read.
void prepare_body(RequestParser& parser, const ServerLimits& limits);

// The body, or why it could not be read, from what reading it gave.
std::expected<std::string, BodyError> body_result(const boost::beast::error_code& ec,
                                                  bool timed_out, RequestParser& parser,
                                                  const ServerLimits& limits);

// The failure of a body over the limit.
BodyError body_too_large(const ServerLimits& limits);

} // namespace velquor
