/*
 * Builds the answers the HTTP layer gives when it refuses a request head, and the checks that
 * choose them. Each refusal but the 505 goes through refusal, which wraps its message as a JSON
 * error body. check_expectations and check_transfer_codings judge the parsed header values, while
 * names_other_version and FoldScan read raw bytes. FoldScan keeps its place between calls to feed,
 * so a head may arrive split at any byte.
 */
#include "http/request_head.hpp"

#include "core/ascii.hpp"
#include "http/http_answer.hpp"

#include <vector>

namespace velquor {

HeadRefusal refusal(std::uint16_t status, std::string_view message) {
    return {status, error_json(message)};
}

HeadRefusal head_too_large(std::size_t head_bytes) {
    return refusal(431, "request head is larger than " + std::to_string(head_bytes) + " bytes");
}

HeadRefusal head_too_slow() {
    return refusal(408, "timed out waiting for the request head");
}

HeadRefusal malformed(std::string_view reason) {
    return refusal(400, "malformed request: " + std::string(reason));
}

bool names_other_version(std::string_view bytes) {
    const auto line = bytes.substr(0, bytes.find("\r\n"));
    // At least one character must come before the eight-character "HTTP/d.d" suffix, so a line of
    // only a version is not taken as naming one.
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

// The body is plain text rather than a JSON error, so it does not go through refusal.
HeadRefusal version_refusal() {
    return {505, "This server only supports HTTP versions 1.0 and 1.1",
            "text/plain; charset=utf-8"};
}

std::expected<bool, HeadRefusal> check_expectations(std::span<const HttpHeader> headers,
                                                    unsigned version) {
    bool expects_continue = false;
    for (const auto& header : headers) {
        if (!ascii::equals_ignoring_case(header.name, "Expect")) {
            continue;
        }
        if (!ascii::equals_ignoring_case(header.value, "100-continue")) {
            return std::unexpected(refusal(417, "unsupported expectation: " + header.value));
        }
        // Each matching header sets the flag again, so the last one decides; a valid 100-continue
        // under HTTP/1.0 is accepted but never waited for.
        expects_continue = version == 11;
    }
    return expects_continue;
}

HeadRefusal folded_line_refusal() {
    return malformed("obsolete line folding");
}

std::optional<HeadRefusal> check_transfer_codings(std::span<const HttpHeader> headers) {
    std::vector<std::string_view> codings;
    bool has_parameters = false;
    bool seen = false;
    for (const auto& header : headers) {
        if (!ascii::equals_ignoring_case(header.name, "Transfer-Encoding")) {
            continue;
        }
        seen = true;
        for_each_list_element(header.value, [&](std::string_view element) {
            const auto semicolon = element.find(';');
            has_parameters = has_parameters || semicolon != std::string_view::npos;
            // Parameters are cut from the coding name but remembered, so "chunked;x=1" never
            // passes as plain chunked.
            codings.push_back(trim_blanks(element.substr(0, semicolon)));
            return true;
        });
    }
    // Example: "chunked" alone passes; "gzip, chunked" gets 501 for gzip; "chunked, chunked",
    // "chunked;x=1" or "identity" alone all reach the 400 below.
    if (!seen || (codings.size() == 1 && !has_parameters &&
                  ascii::equals_ignoring_case(codings[0], "chunked"))) {
        return std::nullopt;
    }
    for (const auto coding : codings) {
        if (!coding.empty() && !ascii::equals_ignoring_case(coding, "chunked") &&
            !ascii::equals_ignoring_case(coding, "identity")) {
            return refusal(501, "unsupported transfer coding: " + std::string(coding));
        }
    }
    return malformed("bad Transfer-Encoding");
}

void FoldScan::feed(std::string_view bytes) {
    std::size_t at = 0;
    while (!ended_ && at < bytes.size()) {
        // Only the first byte of each line is looked at; the rest is skipped by finding its
        // newline, which may lie in a later piece, and line_start_ stays false until then.
        if (line_start_) {
            const char c = bytes[at];
            if (c == '\r' || c == '\n') {
                // An empty line ends the head; before the request line it is skipped.
                ended_ = in_head_;
                ++at;
                continue;
            }
            // Before the request line, in_head_ is false, so a leading blank there is not taken as
            // a fold.
            found_ = found_ || (in_head_ && (c == ' ' || c == '\t'));
            line_start_ = false;
            in_head_ = true;
        }
        const auto newline = bytes.find('\n', at);
        if (newline == std::string_view::npos) {
            return;
        }
        line_start_ = true;
        at = newline + 1;
    }
}

} // namespace velquor
