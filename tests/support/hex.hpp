// Byte strings written as hexadecimal pairs ("1B 61 01") for exact-bytes tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velquor::testing {

// Spaces are skipped and every other character is taken as half of a pair, upper or lower case
// alike, so digits must come in pairs between spaces.
inline std::string hex(std::string_view text) {
    auto nibble = [](char c) {
        return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(nibble(text[i]) * 16 + nibble(text[i + 1])));
        i += 2;
    }
    return out;
}

// Upper-case pairs with one space between, e.g. "\x1b\x61" gives "1B 61"; hex(to_hex(s)) gives
// back s.
inline std::string to_hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) {
            out.push_back(' ');
        }
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

} // namespace velquor::testing
