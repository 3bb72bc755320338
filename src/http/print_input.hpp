// A POST "/print" body as the connection's side hands it to the request thread: its mode and, in
// JSON mode, the print request read from it with its logo already fetched and rastered, so that a
// slow logo server or a large image holds up only its own request while the request thread builds
// and prints in queue order.
#pragma once

#include "core/print_request.hpp"
#include "http/connection_set.hpp"
#include "http/http_request.hpp"
#include "http/job_steps.hpp"

#include <expected>
#include <optional>
#include <span>
#include <string>

namespace velquor {

struct PrintInput {
    // The body as read; in JSON mode it is let go once the request has been read from it.
    std::expected<std::string, BodyError> body = std::string();
    bool json = false;
    // JSON mode: the request, or the reader's text.
    std::expected<PrintRequest, std::string> request = std::unexpected(std::string());
    std::optional<PreparedLogo> logo;
    // What all of this takes, counted against the server's bound until the input goes.
    HeldBytes held;
};

// JSON mode: some Content-Type header (name in any case) contains "application/json", any case.
bool is_json_request(std::span<const HttpHeader> headers);

// The mode and, in JSON mode, the request read from the body. No I/O.
PrintInput read_print_input(std::span<const HttpHeader> headers,
                            std::expected<std::string, BodyError> body);

// The URL of the logo that the input's request names and that is not prepared yet, or null.
const std::string* logo_to_fetch(const PrintInput& input);

} // namespace velquor
