// Checks on a request head that the HTTP parser lets through but that would frame the body
// wrongly: transfer codings other than chunked alone, and header lines folded onto the next.
#pragma once

#include "http/http_request.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velquor {

struct HeadRefusal {
    std::uint16_t status;
    std::string message;
};

// None when the request has no Transfer-Encoding or exactly "chunked"; else 501 for a coding that
// is not decoded here (gzip...), 400 for any other list.
std::optional<HeadRefusal> check_transfer_codings(std::span<const HttpHeader> headers);

// Looks at a request head as its bytes pass, in any pieces, for a header line that begins with a
// space or tab: a continuation of the line before (obs-fold).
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
