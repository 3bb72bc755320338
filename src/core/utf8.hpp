// UTF-8 as RFC 3629 defines it: validation, decoding one sequence at a time, and encoding.
// Well-formed means no overlong forms, no surrogates and nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velquor {

// True when the whole text is well-formed UTF-8; fast on ASCII and two-byte sequences.
bool is_valid_utf8(std::string_view text);

// The sequence at the start of a text that is not empty: its code point and length, or, when it
// is not well formed, no code point and the length of its longest well-formed start (at least 1),
// so that each such part can be replaced by one U+FFFD.
struct Utf8Sequence {
    std::optional<char32_t> code_point;
    std::size_t length = 0;
};
Utf8Sequence decode_utf8(std::string_view text);

// Writes a code point up to U+10FFFF as one to four bytes at `out`; returns the end.
inline char* encode_utf8(char32_t code_point, char* out) {
    if (code_point < 0x80) {
        *out++ = static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code_point >> 6));
        *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code_point >> 12));
        *out++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code_point >> 18));
        *out++ = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
    }
    return out;
}

void append_utf8(char32_t code_point, std::string& out);

} // namespace velquor
