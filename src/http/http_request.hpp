// What the routes see of one HTTP request: its line, its headers and a body to read on demand.
// Knows nothing of sockets, so the routes can be driven by a plain value in tests.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace velquor {

struct HttpHeader {
    std::string name;
    std::string value;
};

// Why the body could not be read; too_large marks a body beyond the server's limit.
struct BodyError {
    std::string message;
    bool too_large = false;
};

struct PrintInput; // http/print_input.hpp

class HttpRequest {
public:
    virtual ~HttpRequest() = default;

    // The method token exactly as on the request line ("GET", or "get" for an unknown one).
    virtual std::string_view method() const = 0;
    // The request target exactly as received.
    virtual std::string_view target() const = 0;
    // 10 for HTTP/1.0, 11 for HTTP/1.1.
    virtual unsigned version() const = 0;
    // Every header in the order received, names as sent.
    virtual std::span<const HttpHeader> headers() const = 0;
    // POST "/print" only: the body, read whole before the request was queued, and what the
    // connection's side made of it; taken once.
    virtual PrintInput take_print_input() = 0;
};

// The text without the spaces and tabs at its ends.
std::string_view trim_blanks(std::string_view text);

// Calls each(element) for the elements of a comma-separated header value in their order, each as
// it stands between the commas (blanks and parameters included), until one call returns false.
// False when a call stopped it.
template <typename Each> bool for_each_list_element(std::string_view list, Each each) {
    while (true) {
        const auto comma = list.find(',');
        if (!each(list.substr(0, comma))) {
            return false;
        }
        if (comma == std::string_view::npos) {
            return true;
        }
        list.remove_prefix(comma + 1);
    }
}

// True when a comma-separated header value lists the token (ASCII case ignored).
bool has_token(std::string_view header_value, std::string_view token);

} // namespace velquor
