/*
 * Decodes strict, canonical Base64 in the standard alphabet, after trimming white space at both
 * ends. Every full group of four symbols before the last group is decoded through a 256-entry
 * lookup table. The last group, one to four characters, is checked on its own: only it may hold
 * '=' padding, it must be padded to four characters, and its unused low bits must be zero. Each
 * failure returns a text that gives the offending byte's value and its offset in the trimmed text.
 */
#include "core/base64.hpp"

#include "core/white_space.hpp"

#include <array>
#include <cstdint>
#include <string>

namespace velquor {
namespace {

constexpr std::uint8_t INVALID = 0xff;
constexpr char PAD = '=';

// Every byte maps to INVALID except the 64 alphabet symbols, which map to their 6-bit values. '='
// is therefore INVALID here and is handled in the tail loop.
constexpr std::array<std::uint8_t, 256> make_decode_table() {
    std::array<std::uint8_t, 256> table{};
    table.fill(INVALID);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> DECODE = make_decode_table();

std::string invalid_symbol(unsigned char symbol, std::size_t offset) {
    return "Invalid symbol " + std::to_string(symbol) + ", offset " + std::to_string(offset) + ".";
}

} // namespace

std::expected<std::string, std::string> decode_base64(std::string_view input) {
    const std::string_view text = trim_white_space(input);
    const std::size_t n = text.size();
    if (n == 0) {
        return std::string{};
    }
    // The last group (one to four characters) is the only place padding may stand.
    const std::size_t last = n - ((n % 4 == 0) ? 4 : n % 4);

    // last is where the final group starts: 8 characters give last 4, 6 give 4 and 3 give 0. A
    // full final group therefore also goes through the padding checks below.
    std::string out;
    out.reserve(n / 4 * 3 + 3);
    for (std::size_t i = 0; i < last; i += 4) {
        std::uint32_t group = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const auto c = static_cast<unsigned char>(text[i + j]);
            const std::uint8_t v = DECODE[c];
            if (v == INVALID) {
                return std::unexpected(invalid_symbol(c, i + j));
            }
            group = (group << 6) | v;
        }
        // Four 6-bit values fill 24 bits, which are written out as three bytes, high byte first.
        out.push_back(static_cast<char>(group >> 16));
        out.push_back(static_cast<char>(group >> 8));
        out.push_back(static_cast<char>(group));
    }

    std::uint32_t group = 0;
    std::size_t symbols = 0;
    std::size_t pads = 0;
    std::size_t first_pad = 0;
    unsigned char last_symbol = 0;
    for (std::size_t j = 0; last + j < n; ++j) {
        const auto c = static_cast<unsigned char>(text[last + j]);
        if (c == PAD) {
            // '=' may stand only third or fourth in the group: "Q===" or a lone "=" fails at the
            // pad's own offset.
            if (j < 2) {
                return std::unexpected(invalid_symbol(c, last + j));
            }
            if (pads == 0) {
                first_pad = last + j;
            }
            ++pads;
            continue;
        }
        // A symbol after padding, as in "QQ=A", is reported at the first pad, not at the symbol.
        if (pads > 0) {
            return std::unexpected(invalid_symbol(PAD, first_pad));
        }
        const std::uint8_t v = DECODE[c];
        if (v == INVALID) {
            return std::unexpected(invalid_symbol(c, last + j));
        }
        group = (group << 6) | v;
        last_symbol = c;
        ++symbols;
    }
    // A single symbol carries only six bits, less than one byte. The length in the message counts
    // the characters before the tail plus the tail's symbols.
    if (symbols < 2) {
        return std::unexpected("Invalid input length: " + std::to_string(last + symbols));
    }
    // Padding is required: "QQ" has two symbols and no pads and is refused, while "QQ==" passes.
    if ((symbols + pads) % 4 != 0) {
        return std::unexpected(std::string("Invalid padding"));
    }
    // Two symbols carry one byte and three carry two; the bits beyond them must be zero.
    const std::size_t bytes = symbols - 1;
    // Two symbols give 12 bits, one byte and 4 spare bits. Three symbols give 18 bits, two bytes
    // and 2 spare bits. Four give 24 bits, three bytes and no spare bits, so the mask is zero.
    const std::size_t spare_bits = symbols * 6 - bytes * 8;
    if ((group & ((1u << spare_bits) - 1)) != 0) {
        return std::unexpected("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                               std::to_string(last + symbols - 1) + ".");
    }
    group >>= spare_bits;
    // k counts down from bytes-1, so the remaining bits are written high byte first.
    for (std::size_t k = bytes; k-- > 0;) {
        out.push_back(static_cast<char>(group >> (8 * k)));
    }
    return out;
}

} // namespace velquor
