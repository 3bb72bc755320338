/*
 * Writes HTTP/1.x answers by hand: a status line, then Server and Date, then the fixed
 * cross-origin block, then Content-Length or chunked framing and the body. uses_chunked and
 * preferred_coding choose the framing from the request's TE weights, its version, its method and
 * the body size. keeps_alive reads the Connection tokens to decide whether the connection stays
 * open. http_date_now formats the Date value at most once a second per thread.
 */
#include "http/http_framing.hpp"

#include "core/ascii.hpp"

#include <boost/beast/version.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

namespace velquor {
namespace {

// Version 10 gives HTTP/1.0; every other version is answered as HTTP/1.1.
void append_status_line(std::string& out, unsigned version, std::uint16_t status) {
    out += version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    out += std::to_string(status);
    out += ' ';
    out += reason_phrase(status);
    out += "\r\n";
}

void append_header(std::string& out, std::string_view name, std::string_view value) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
}

// The headers of every answer of the routes, in their order, as one block.
const std::string& answer_header_block() {
    // Built once on first use; the initialization of a function-local static is thread-safe.
    static const std::string block = [] {
        std::string out;
        for (const auto& [name, value] : ANSWER_HEADERS) {
            append_header(out, name, value);
        }
        return out;
    }();
    return block;
}

void append_leading_headers(std::string& out, std::string_view date) {
    append_header(out, "Server", server_token());
    append_header(out, "Date", date);
}

// The q parameter of one TE element; 1 when absent, 0 when unreadable.
double coding_weight(std::string_view params) {
    while (!params.empty()) {
        const auto semicolon = params.find(';');
        const auto param = trim_blanks(params.substr(0, semicolon));
        if (param.size() >= 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
            const auto number = param.substr(2);
            double weight = 0;
            const auto [end, error] =
                std::from_chars(number.data(), number.data() + number.size(), weight);
            return error == std::errc{} && end == number.data() + number.size() ? weight : 0;
        }
        if (semicolon == std::string_view::npos) {
            break;
        }
        params.remove_prefix(semicolon + 1);
    }
    return 1;
}

// HTTP/1.0 and HEAD are never chunked, a TE preference decides next, and otherwise only bodies of
// CHUNK_SIZE-independent size CHUNKED_THRESHOLD or more are chunked.
bool uses_chunked(const Answer& answer, const HttpRequest& request) {
    if (request.version() < 11 || request.method() == "HEAD") {
        return false;
    }
    if (const auto coding = preferred_coding(request)) {
        return *coding == TransferCoding::chunked;
    }
    return answer.body.size() >= CHUNKED_THRESHOLD;
}

// Each piece's size is written in lowercase hex. For example, a 10-byte body becomes "a\r\n", the
// bytes, "\r\n", then the closing "0\r\n\r\n": a zero-size chunk and an empty trailer.
void append_chunked(std::string& out, std::string_view body) {
    std::array<char, 16> hex{};
    while (!body.empty()) {
        const auto piece = body.substr(0, CHUNK_SIZE);
        const auto end = std::to_chars(hex.data(), hex.data() + hex.size(), piece.size(), 16).ptr;
        out.append(hex.data(), end);
        out += "\r\n";
        out += piece;
        out += "\r\n";
        body.remove_prefix(piece.size());
    }
    out += "0\r\n\r\n";
}

} // namespace

std::string_view server_token() {
    return BOOST_BEAST_VERSION_STRING;
}

std::string http_date(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    static constexpr std::array<const char*, 7> days{"Sun", "Mon", "Tue", "Wed",
                                                     "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Flooring to days gives the calendar date, and the remainder gives the time of day, both in
    // UTC.
    const auto day = floor<std::chrono::days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{floor<seconds>(time - day)};
    std::array<char, 40> text{};
    const int length = std::snprintf(
        text.data(), text.size(), "%s, %02u %s %04d %02d:%02d:%02d GMT",
        days[weekday{day}.c_encoding()], static_cast<unsigned>(date.day()),
        months[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()));
    return std::string(text.data(), static_cast<std::size_t>(length));
}

// The returned view points into this thread's storage. It stays valid on this thread, but its
// bytes change when a later call falls in a new second.
std::string_view http_date_now() {
    using namespace std::chrono;
    // Plain storage: a thread-local with a destructor hangs the exit of a MinGW program.
    thread_local std::int64_t second = -1;
    thread_local std::array<char, 32> text{};
    thread_local std::size_t length = 0;
    const auto now = floor<seconds>(system_clock::now());
    // The text is formatted again only when the second changes; a date of 29 characters fits the
    // 32-byte store.
    if (now.time_since_epoch().count() != second) {
        const std::string formatted = http_date(now);
        length = std::min(formatted.size(), text.size());
        std::copy_n(formatted.data(), length, text.data());
        second = now.time_since_epoch().count();
    }
    return {text.data(), length};
}

std::string_view reason_phrase(std::uint16_t status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 417:
        return "Expectation Failed";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Unknown";
    }
}

// Across all TE headers the highest weight wins, and a tie keeps the earlier element. A weight of
// 0 is never chosen, and codings other than chunked and identity are ignored. For example,
// "chunked;q=0.5, identity" gives identity.
std::optional<TransferCoding> preferred_coding(const HttpRequest& request) {
    std::optional<TransferCoding> best;
    double best_weight = 0;
    for (const auto& header : request.headers()) {
        if (!ascii::equals_ignoring_case(header.name, "TE")) {
            continue;
        }
        for_each_list_element(header.value, [&](std::string_view element) {
            const auto semicolon = element.find(';');
            const auto name = trim_blanks(element.substr(0, semicolon));
            const double weight = semicolon == std::string_view::npos
                                      ? 1
                                      : coding_weight(element.substr(semicolon + 1));
            std::optional<TransferCoding> coding;
            if (ascii::equals_ignoring_case(name, "chunked")) {
                coding = TransferCoding::chunked;
            } else if (ascii::equals_ignoring_case(name, "identity")) {
                coding = TransferCoding::identity;
            }
            if (coding && weight > best_weight) {
                best = coding;
                best_weight = weight;
            }
            return true;
        });
    }
    return best;
}

std::string frame_answer(const Answer& answer, const HttpRequest& request, std::string_view date) {
    std::string out;
    append_answer(out, answer, request, date);
    return out;
}

void append_answer(std::string& out, const Answer& answer, const HttpRequest& request,
                   std::string_view date) {
    // 256 bytes is room for the head, and 8 bytes per chunk covers each chunk's size line and line
    // ends.
    out.reserve(out.size() + 256 + answer.body.size() + answer.body.size() / CHUNK_SIZE * 8);
    append_status_line(out, request.version(), answer.status);
    append_leading_headers(out, date);
    out += answer_header_block();
    // A 204 answer carries neither a length nor a body.
    if (answer.status == 204) {
        out += "\r\n";
        return;
    }
    const bool chunked = uses_chunked(answer, request);
    if (chunked) {
        append_header(out, "Transfer-Encoding", "chunked");
    } else {
        append_header(out, "Content-Length", std::to_string(answer.body.size()));
    }
    out += "\r\n";
    // HEAD gets the same head as GET would, with the body's Content-Length, since uses_chunked
    // never chunks it, but no body.
    if (request.method() == "HEAD") {
        return;
    }
    if (chunked) {
        append_chunked(out, answer.body);
    } else {
        out += answer.body;
    }
}

// The interim 100 answer always says HTTP/1.1 and has no length or body.
std::string frame_continue(std::string_view date) {
    std::string out;
    append_status_line(out, 11, 100);
    append_leading_headers(out, date);
    out += "\r\n";
    return out;
}

// Carries the caller's content type and none of the cross-origin headers, with a plain
// Content-Length.
std::string frame_refusal(std::uint16_t status, std::string_view content_type,
                          std::string_view body, std::string_view date) {
    std::string out;
    append_status_line(out, 11, status);
    append_leading_headers(out, date);
    append_header(out, "Content-Type", content_type);
    append_header(out, "Content-Length", std::to_string(body.size()));
    out += "\r\n";
    out += body;
    return out;
}

// A close or upgrade token in any Connection header ends the connection. Otherwise HTTP/1.1 stays
// open, and HTTP/1.0 stays open only with a keep-alive token.
bool keeps_alive(const HttpRequest& request) {
    bool asks_keep_alive = false;
    for (const auto& header : request.headers()) {
        if (!ascii::equals_ignoring_case(header.name, "Connection")) {
            continue;
        }
        if (has_token(header.value, "close") || has_token(header.value, "upgrade")) {
            return false;
        }
        asks_keep_alive = asks_keep_alive || has_token(header.value, "keep-alive");
    }
    return request.version() >= 11 || asks_keep_alive;
}

} // namespace velquor
