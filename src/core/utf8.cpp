#include "core/utf8.hpp"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velquor {

Utf8Sequence decode_utf8(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length;
    char32_t code;
    unsigned char low = 0x80; // the range of the second byte
    unsigned char high = 0xBF;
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
        return {std::nullopt, 1};
    }
    std::size_t taken = 1;
    for (; taken < length && taken < text.size(); ++taken) {
        const auto next = static_cast<unsigned char>(text[taken]);
        if (next < low || next > high) {
            break;
        }
        code = (code << 6) | (next & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    if (taken < length) {
        return {std::nullopt, taken};
    }
    return {code, length};
}

bool is_valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    for (;;) {
#if defined(__SSE2__)
        // Sixteen bytes at once while they hold only ASCII and two-byte sequences: then each lead
        // byte (C2 to DF) is followed by one continuation byte and each continuation byte follows a
        // lead byte. `carry` is a lead byte in the last place of the step before. The step never
        // waits on the bytes' values, so loads run ahead.
        unsigned carry = 0;
        for (; size - i >= 16; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
            if (high == 0) {
                if (carry != 0) {
                    return false;
                }
                continue;
            }
            const auto masked = [&](int bits, int value) {
                return static_cast<unsigned>(_mm_movemask_epi8(
                    _mm_cmpeq_epi8(_mm_and_si128(bytes, _mm_set1_epi8(static_cast<char>(bits))),
                                   _mm_set1_epi8(static_cast<char>(value)))));
            };
            const unsigned continuation = masked(0xC0, 0x80);
            const unsigned lead = masked(0xE0, 0xC0);
            if ((continuation | lead) != high) {
                break; // longer sequences: the byte loop takes over
            }
            if (masked(0xFE, 0xC0) != 0 || continuation != (((lead << 1) | carry) & 0xFFFF)) {
                return false;
            }
            carry = lead >> 15;
        }
        i -= carry; // the byte loop starts at the pending lead byte
#endif
        if (i >= size) {
            return true;
        }
        // Sixteen bytes' worth one sequence at a time, then back to the wide step.
        for (const std::size_t until = std::min(size, i + 16); i < until;) {
            if (p[i] < 0x80) {
                ++i;
                continue;
            }
            const Utf8Sequence sequence = decode_utf8(text.substr(i));
            if (!sequence.code_point) {
                return false;
            }
            i += sequence.length;
        }
    }
}

void append_utf8(char32_t code_point, std::string& out) {
    char bytes[4];
    out.append(bytes, encode_utf8(code_point, bytes));
}

} // namespace velquor
