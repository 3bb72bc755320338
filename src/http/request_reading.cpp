#include "http/request_reading.hpp"

#include "http/http_answer.hpp"
#include "http/routes.hpp"

#include <boost/beast/http/error.hpp>

#include <limits>

namespace velquor {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

constexpr std::string_view VERSION_REFUSAL = "This server only supports HTTP versions 1.0 and 1.1";

std::string_view view(beast::string_view text) {
    return {text.data(), text.size()};
}

bool is_parse_error(const beast::error_code& ec) {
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

HeadStep step_of(HeadStep::Kind kind) {
    HeadStep step;
    step.kind = kind;
    return step;
}

HeadStep refusal(std::uint16_t status, std::string body) {
    HeadStep step = step_of(HeadStep::Kind::refuse);
    step.status = status;
    step.body = std::move(body);
    return step;
}

} // namespace

std::size_t read_buffer_bytes(const ServerLimits& limits) {
    return limits.head_bytes + 16 * 1024;
}

void prepare_head(RequestParser& parser, const ServerLimits& limits) {
    parser.header_limit(static_cast<std::uint32_t>(limits.head_bytes));
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
}

HeadStep head_step(const beast::error_code& ec, bool timed_out, std::size_t head_size,
                   const RequestParser& parser, const beast::flat_buffer& buffer,
                   const ServerLimits& limits) {
    if (timed_out) {
        if (!parser.got_some()) {
            return step_of(HeadStep::Kind::close); // an idle persistent connection
        }
        return refusal(408, error_json("timed out waiting for the request head"));
    }
    // The parser holds a head that arrives in one read to its limit only roughly: the size it
    // took is checked here too.
    if (ec == http::error::header_limit || ec == http::error::buffer_overflow ||
        (!ec && head_size > limits.head_bytes)) {
        return refusal(431, error_json("request head is larger than " +
                                       std::to_string(limits.head_bytes) + " bytes"));
    }
    if (ec == http::error::end_of_stream || ec == http::error::partial_message) {
        return step_of(HeadStep::Kind::close);
    }
    if (ec == http::error::bad_version && names_other_version(buffer)) {
        HeadStep step = refusal(505, std::string(VERSION_REFUSAL));
        step.content_type = "text/plain; charset=utf-8";
        return step;
    }
    if (ec) {
        return is_parse_error(ec) ? refusal(400, error_json("malformed request: " + ec.message()))
                                  : step_of(HeadStep::Kind::close);
    }
    const auto& head = parser.get();
    bool expects_continue = false;
    for (const auto& field : head) {
        if (!equals_ignoring_case(view(field.name_string()), "Expect")) {
            continue;
        }
        if (!equals_ignoring_case(view(field.value()), "100-continue")) {
            return refusal(417,
                           error_json("unsupported expectation: " + std::string(field.value())));
        }
        expects_continue = head.version() == 11;
    }

    const bool has_body = !parser.is_done();
    if (!route_reads_body(view(head.method_string()), view(head.target()))) {
        // Nothing reads this body: answer, then close instead of reading it.
        HeadStep step = step_of(HeadStep::Kind::answer);
        step.close_after = has_body;
        return step;
    }
    if (!has_body) {
        return step_of(HeadStep::Kind::empty_body);
    }
    if (const auto length = parser.content_length(); length && *length > limits.body_bytes) {
        return step_of(HeadStep::Kind::too_large);
    }
    HeadStep step = step_of(HeadStep::Kind::read_body);
    step.expects_continue = expects_continue;
    return step;
}

void prepare_body(RequestParser& parser, const ServerLimits& limits) {
    parser.body_limit(limits.body_bytes);
}

BodyError body_too_large(const ServerLimits& limits) {
    return {"request body is larger than " + std::to_string(limits.body_bytes) + " bytes", true};
}

std::expected<std::string, BodyError> body_result(const beast::error_code& ec, bool timed_out,
                                                  RequestParser& parser,
                                                  const ServerLimits& limits) {
    if (timed_out) {
        return std::unexpected(BodyError{"timed out waiting for the body"});
    }
    if (ec == http::error::body_limit) {
        return std::unexpected(body_too_large(limits));
    }
    if (ec) {
        return std::unexpected(BodyError{ec.message()});
    }
    return std::move(parser.get().body());
}

} // namespace velquor
