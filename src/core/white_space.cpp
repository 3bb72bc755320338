#include "core/white_space.hpp"

#include "core/utf8.hpp"

#include <algorithm>
#include <array>

namespace velquor {

namespace {

constexpr std::array<char32_t, 25> WHITE_SPACE = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};

bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of the white-space character that the text starts or ends with, or 0.
std::size_t leading_space(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const Utf8Sequence sequence = decode_utf8(text);
    return sequence.code_point && is_white_space(*sequence.code_point) ? sequence.length : 0;
}

std::size_t trailing_space(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    // A sequence starts at a byte that is not a continuation byte, at most four bytes from its end.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && is_continuation_byte(text[start])) {
        --start;
    }
    const std::size_t length = text.size() - start;
    return leading_space(text.substr(start)) == length ? length : 0;
}

} // namespace

bool is_white_space(char32_t code_point) {
    return std::ranges::find(WHITE_SPACE, code_point) != WHITE_SPACE.end();
}

std::string_view trim_white_space(std::string_view utf8) {
    while (const std::size_t n = leading_space(utf8)) {
        utf8.remove_prefix(n);
    }
    while (const std::size_t n = trailing_space(utf8)) {
        utf8.remove_suffix(n);
    }
    return utf8;
}

} // namespace velquor
