// The rules by which a request head is refused before it reaches the routes: heads over their
// bound or too slow, HTTP versions other than 1.0 and 1.1, expectations other than
// 100-continue, transfer codings other than chunked alone, and header lines folded onto the
// next. Pure: bytes and header values in, refusals out.
#pragma once

#include "http/http_answer.hpp"
#include "http/http_request.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velquor {

// An answer the HTTP layer makes alone, without the headers of the routes, then closes.
struct HeadRefusal {
    std::uint16_t status = 400;
    std::string body;
    std::string_view content_type = JSON_CONTENT_TYPE;
};

// A refusal whose body is {"error": message}.
HeadRefusal refusal(std::uint16_t status, std::string_view message);

// 431, for a request line and headers over `head_bytes` together.
HeadRefusal head_too_large(std::size_t head_bytes);

// 408, for a head that began but did not arrive whole in time.
HeadRefusal head_too_slow();

// 400 with the parser's reason.
HeadRefusal malformed(std::string_view reason);

// The parser refuses a version other than 1.0 and 1.1 like a malformed one: true when the first
// line of `bytes` ends in a well-formed "HTTP/d.d", which names another version.
bool names_other_version(std::string_view bytes);

// 505, in plain text.
HeadRefusal version_refusal();

// 417 for an Expect header with any other value than 100-continue (any case); else whether the
// client waits for the interim 100 answer before it sends its body (HTTP/1.1 only).
std::expected<bool, HeadRefusal> check_expectations(std::span<const HttpHeader> headers,
                                                    unsigned version);

// None when the request has no Transfer-Encoding or exactly "chunked"; else 501 for a coding that
// is not decoded here (gzip...), 400 for any other list. The parser takes a list that does not end
// in chunked for no body at all, and decodes chunks under any coding: the body would be misread.
std::optional<HeadRefusal> check_transfer_codings(std::span<const HttpHeader> headers);

// 400, for a header line folded onto the one before.
HeadRefusal folded_line_refusal();

// Looks at a request head as its bytes pass, in any pieces, for a header line that begins with a
// space or tab: a continuation of the line before (obs-fold), which the parser joins without a
// word.
class FoldScan {
public:
    void feed(std::string_view bytes);
    bool found() const { return found_; }
    void reset() { *this = FoldScan(); }

private:
    bool line_start_ = true;
    bool in_head_ = false; // the request line has begun
    bool ended_ = false;   // the empty line after the headers has been seen
    bool found_ = false;
};

} // namespace velquor
