// The bytes on the wire: status line, header order, Content-Length versus chunked coding, the
// interim 100 answer, the refusals made before a request reaches the routes, and when a
// connection stays open. Pure: values in, bytes out.
#pragma once

#include "http/http_answer.hpp"
#include "http/http_request.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquor {

// Bodies this long or longer go to HTTP/1.1 peers in chunks, unless TE asks otherwise.
inline constexpr std::size_t CHUNKED_THRESHOLD = 32768;
inline constexpr std::size_t CHUNK_SIZE = 8192;

// The "Server" header's value: the HTTP library's own product token.
std::string_view server_token();

// IMF-fixdate, e.g. "Sun, 06 Nov 1994 08:49:37 GMT".
std::string http_date(std::chrono::system_clock::time_point time);

// The date of now, formatted once a second on each thread that asks; valid on that thread until
// its next call.
std::string_view http_date_now();

std::string_view reason_phrase(std::uint16_t status);

enum class TransferCoding { chunked, identity };

// The coding a request's TE headers prefer among chunked and identity (weight above 0,
// highest weight, the first listed on a tie), or none when they name neither.
std::optional<TransferCoding> preferred_coding(const HttpRequest& request);

// The whole answer to the request, framed for its version and method.
std::string frame_answer(const Answer& answer, const HttpRequest& request, std::string_view date);
// The same, appended to `out`, whose memory a connection keeps from one answer to the next.
void append_answer(std::string& out, const Answer& answer, const HttpRequest& request,
                   std::string_view date);

// The interim answer sent before a client that expects it sends its body.
std::string frame_continue(std::string_view date);

// An answer made before the request reaches the routes (malformed, too large, too slow...).
std::string frame_refusal(std::uint16_t status, std::string_view content_type,
                          std::string_view body, std::string_view date);

// Whether the connection stays open after answering this request.
bool keeps_alive(const HttpRequest& request);

} // namespace velquor
