#include "printer/printer_list_output.hpp"

#include <algorithm>
#include <array>

namespace velquor {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// The lossy decoding of the Unicode standard: each maximal invalid subpart gives one U+FFFD.
std::u32string decode_utf8_lossy(std::string_view bytes) {
    std::u32string text;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            text.push_back(lead);
            ++i;
            continue;
        }
        std::size_t length;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t code;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
            high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;  // no overlong forms
            high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        } else {
            text.push_back(REPLACEMENT);
            ++i;
            continue;
        }
        std::size_t taken = 1;
        for (; taken < length && i + taken < bytes.size(); ++taken) {
            const auto next = static_cast<unsigned char>(bytes[i + taken]);
            if (next < low || next > high) {
                break;
            }
            code = (code << 6) | (next & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        text.push_back(taken == length ? code : REPLACEMENT);
        i += taken;
    }
    return text;
}

bool is_white_space(char32_t c) {
    static constexpr std::array<char32_t, 25> white_space = {
        0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
        0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
        0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    return std::ranges::find(white_space, c) != white_space.end();
}

void append_utf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::vector<std::string> parse_printer_list(std::string_view output) {
    const std::u32string text = decode_utf8_lossy(output);
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(U'\n', start);
        const std::size_t next = end == std::u32string::npos ? text.size() : end + 1;
        end = end == std::u32string::npos ? text.size() : end;
        // The line ending (LF or CR LF) is white space too, so trimming removes it with the rest.
        std::size_t first = start;
        while (first < end && is_white_space(text[first])) {
            ++first;
        }
        std::size_t last = end;
        while (last > first && is_white_space(text[last - 1])) {
            --last;
        }
        if (first < last) {
            std::string name;
            for (std::size_t i = first; i < last; ++i) {
                append_utf8(text[i], name);
            }
            names.push_back(std::move(name));
        }
        start = next;
    }
    return names;
}

} // namespace velquor
