#include "http/request_head.hpp"

#include <vector>

namespace velquor {

std::optional<HeadRefusal> check_transfer_codings(std::span<const HttpHeader> headers) {
    std::vector<std::string_view> codings;
    bool has_parameters = false;
    bool seen = false;
    for (const auto& header : headers) {
        if (!equals_ignoring_case(header.name, "Transfer-Encoding")) {
            continue;
        }
        seen = true;
        for_each_list_element(header.value, [&](std::string_view element) {
            const auto semicolon = element.find(';');
            has_parameters = has_parameters || semicolon != std::string_view::npos;
            codings.push_back(trim_blanks(element.substr(0, semicolon)));
            return true;
        });
    }
    if (!seen ||
        (codings.size() == 1 && !has_parameters && equals_ignoring_case(codings[0], "chunked"))) {
        return std::nullopt;
    }
    for (const auto coding : codings) {
        if (!coding.empty() && !equals_ignoring_case(coding, "chunked") &&
            !equals_ignoring_case(coding, "identity")) {
            return HeadRefusal{501, "unsupported transfer coding: " + std::string(coding)};
        }
    }
    return HeadRefusal{400, "malformed request: bad Transfer-Encoding"};
}

void FoldScan::feed(std::string_view bytes) {
    for (const char c : bytes) {
        if (ended_) {
            return;
        }
        const bool line_end = c == '\r' || c == '\n';
        if (line_start_ && in_head_) {
            if (c == ' ' || c == '\t') {
                found_ = true;
            } else if (line_end) {
                ended_ = true;
            }
        }
        if (c == '\n') {
            line_start_ = true;
        } else if (c != '\r') {
            line_start_ = false;
            in_head_ = true;
        }
    }
}

} // namespace velquor
