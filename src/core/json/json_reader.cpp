/*
 * Reads JSON text on demand into typed records, building error texts from fixed messages and the
 * offset where reading stopped. Reader methods move a shared position through the text. Scalars
 * are read directly. Strings are scanned in plain runs, sixteen bytes at a time where SSE2 is
 * available, and copied only once an escape appears. Unwanted values are skipped without
 * recursion. The detail functions read a record in object or array form, matching keys against a
 * field list and catching duplicate fields and trailing commas. error_text turns an error's offset
 * into a line and column.
 */
#include "core/json/json_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velquor::json {

namespace {

// The fixed message texts. Each error pairs one of them with an offset, and error_text adds the
// line and column.
constexpr std::string_view eof_value = "EOF while parsing a value";
constexpr std::string_view eof_object = "EOF while parsing an object";
constexpr std::string_view eof_list = "EOF while parsing a list";
constexpr std::string_view eof_string = "EOF while parsing a string";
constexpr std::string_view expected_value = "expected value";
constexpr std::string_view expected_ident = "expected ident";
constexpr std::string_view expected_colon = "expected `:`";
constexpr std::string_view expected_object_comma = "expected `,` or `}`";
constexpr std::string_view expected_list_comma = "expected `,` or `]`";
constexpr std::string_view key_not_string = "key must be a string";
constexpr std::string_view trailing_comma = "trailing comma";
constexpr std::string_view trailing_characters = "trailing characters";
constexpr std::string_view invalid_escape = "invalid escape";
constexpr std::string_view invalid_number = "invalid number";
constexpr std::string_view number_out_of_range = "number out of range";
constexpr std::string_view invalid_code_point = "invalid unicode code point";
constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view lone_leading_surrogate = "lone leading surrogate in hex escape";
constexpr std::string_view unexpected_end_of_hex = "unexpected end of hex escape";

bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// A byte that ends the plain run of a string: a quotation mark, a reverse solidus or a control
// character. Bytes from 80 up stay in the run and are checked once the string has ended.
bool ends_run(unsigned char c) {
    // The byte is the string's closing quote, the start of an escape, or a byte below 0x20, which
    // a string may not hold raw and which scan_string reports.
    return c == '"' || c == '\\' || c < 0x20;
}

// Sets the length of `out` without filling the new bytes: they are all written before they are
// read, or cut off.
void grow(std::string& out, std::size_t length) {
    // The lambda returns n, so all the new bytes are kept without being written and growing never
    // pays for zero-filling.
    out.resize_and_overwrite(length, [](char*, std::size_t n) { return n; });
}

// Scans the plain run at `pos` and returns the offset of the byte that ends it, or `size`;
// `high` records that a byte from 80 up was passed (or stored past the run's end).
// With `copy`, the run is also copied to `out` from `used` on, with room kept there for one
// unescaped character (4 bytes) after it; sixteen bytes are stored at a time, and what lands
// past the run's end is overwritten or cut off later.
template <bool copy>
std::size_t scan_run(const char* data, std::size_t pos, std::size_t size, bool& high,
                     std::string* out, std::size_t& used) {
    // Kept in locals: stores through char pointers may alias anything, so members and
    // references would be reloaded after every store.
    char* target = copy ? out->data() : nullptr;
    // length is the buffer's full size and written is where the next byte goes; the buffer holds
    // the string from offset 0.
    std::size_t length = copy ? out->size() : 0;
    std::size_t written = used;
    // Grows to at least double the size, so a long run copied in 16-byte steps needs only a
    // logarithmic number of reallocations. target and length are reloaded because growing may move
    // the data.
    const auto make_room = [&](std::size_t bytes) {
        if (length - written < bytes) {
            grow(*out, std::max(length * 2, written + bytes));
            target = out->data();
            length = out->size();
        }
    };
    bool seen_high = false;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // A byte ANDed with 0xE0 gives zero exactly when the byte is below 0x20, so one compare finds
    // every control byte.
    const __m128i control_bits = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i zero = _mm_setzero_si128();
    int high_mask = 0;
    for (; size - pos >= 16; pos += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        if constexpr (copy) {
            // Room for the full 16-byte store plus the 4 bytes kept free for one unescaped
            // character after the run.
            make_room(16 + 4);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + written), bytes);
        }
        // movemask collects each byte's top bit, so any set bit means a byte from 0x80 up. That
        // byte may lie past the run's end, which only costs a UTF-8 check later that was not
        // needed.
        high_mask |= _mm_movemask_epi8(bytes);
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
            _mm_cmpeq_epi8(_mm_and_si128(bytes, control_bits), zero));
        if (const int mask = _mm_movemask_epi8(special)) {
            // The lowest set bit marks the first special byte: with a quotation mark at place 5,
            // plain is 5, the first five bytes were plain, and pos + 5 is returned.
            const auto plain = static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
            high = high || high_mask != 0;
            if constexpr (copy) {
                used = written + plain;
            }
            return pos + plain;
        }
        if constexpr (copy) {
            written += 16;
        }
    }
    // high_mask covers only the wide blocks; the byte loop below adds the tail.
    seen_high = high_mask != 0;
#endif
    // Fewer than sixteen bytes remain, or SSE2 is not available, so the rest is scanned one byte
    // at a time.
    const std::size_t start = pos;
    for (; pos < size && !ends_run(static_cast<unsigned char>(data[pos])); ++pos) {
        seen_high = seen_high || static_cast<unsigned char>(data[pos]) >= 0x80;
    }
    high = high || seen_high;
    if constexpr (copy) {
        // The tail is copied with the same 4 bytes of room after it, so every call leaves space
        // for the output of any one escape.
        make_room(pos - start + 4);
        std::memcpy(target + written, data + start, pos - start);
        used = written + (pos - start);
    }
    return pos;
}

// The length of the well-formed UTF-8 sequence at p (RFC 3629), or 0.
std::size_t utf8_sequence(const unsigned char* p, std::size_t available) {
    const unsigned char c = p[0];
    std::size_t length;
    // low and high bound only the second byte; any later bytes are plain continuation bytes from
    // 80 to BF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        // After 0xE0 the second byte must be A0 or more, which refuses overlong three-byte forms.
        // After 0xED it must be at most 9F, which refuses the surrogate range.
        if (c == 0xE0) {
            low = 0xA0;
        } else if (c == 0xED) {
            high = 0x9F;
        }
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        // After 0xF0 the second byte must be 90 or more, which refuses overlong four-byte forms.
        // After 0xF4 it must be at most 8F, which keeps code points at or below 10FFFF.
        if (c == 0xF0) {
            low = 0x90;
        } else if (c == 0xF4) {
            high = 0x8F;
        }
    } else {
        // Bytes 80 to C1 (continuation bytes and overlong two-byte leads) and F5 to FF never start
        // a sequence.
        return 0;
    }
    // A sequence cut off by the end of the bytes is malformed too.
    if (available < length || p[1] < low || p[1] > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

// True when the bytes are well-formed UTF-8. An escape sequence is ASCII and so breaks a
// multi-byte sequence in the raw text exactly as its unescaped character would.
bool valid_utf8(const unsigned char* p, std::size_t size) {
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
            // An all-ASCII block is fine unless the block before ended on a lead byte, whose
            // continuation would have had to be this block's first byte.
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
            // A high byte that is neither 10xxxxxx nor 110xxxxx is either a three- or four-byte
            // lead or an invalid byte.
            if ((continuation | lead) != high) {
                break; // longer sequences: the byte loop takes over
            }
            // C0 and C1 are refused as overlong leads. Each continuation must then sit exactly one
            // place after a lead: a lead at place 3 needs a continuation at place 4, and a lead at
            // place 15 shifts out and is carried to place 0 of the next block.
            if (masked(0xFE, 0xC0) != 0 || continuation != (((lead << 1) | carry) & 0xFFFF)) {
                return false;
            }
            // carry is 1 when place 15 held a lead byte.
            carry = lead >> 15;
        }
        // The wide loop stops either on a break or with fewer than sixteen bytes left. Either way
        // a pending carry belongs to the byte just before i, so stepping back one lets the byte
        // loop check that lead together with its continuation.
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
            // Each sequence is taken whole, so the byte loop may run a little past until. It
            // always leaves i on a sequence boundary, so the next wide step can start with no
            // carry.
            const std::size_t length = utf8_sequence(p + i, size - i);
            if (length == 0) {
                return false;
            }
            i += length;
        }
    }
}

// The character that a one-letter escape stands for (\n gives a line feed), or 0.
char simple_escape(unsigned char letter) {
    switch (letter) {
    case '"':
        return '"';
    case '\\':
        return '\\';
    case '/':
        return '/';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return 0;
    }
}

// Writes the code point as UTF-8 at w and returns the end of what was written.
char* write_utf8(char* w, std::uint32_t code_point) {
    // Callers keep four bytes of room at w. For 0x20AC the three-byte branch writes E2 82 AC:
    // E0|2, then 80|02, then 80|2C.
    if (code_point < 0x80) {
        *w++ = static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        *w++ = static_cast<char>(0xC0 | (code_point >> 6));
        *w++ = static_cast<char>(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        *w++ = static_cast<char>(0xE0 | (code_point >> 12));
        *w++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        *w++ = static_cast<char>(0xF0 | (code_point >> 18));
        *w++ = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        *w++ = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (code_point & 0x3F));
    }
    return w;
}

// -1 marks a byte that is not a hex digit; read_hex4 turns it into an invalid-escape error.
int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::unexpected<ReadError> fail(ReadError error) {
    return std::unexpected(std::move(error));
}

} // namespace

std::string error_text(std::string_view text, const ReadError& error) {
    const std::string_view before = text.substr(0, std::min(error.offset, text.size()));
    const std::size_t last_break = before.rfind('\n');
    const std::size_t line_start = last_break == std::string_view::npos ? 0 : last_break + 1;
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
    return error.message + " at line " + std::to_string(line) + " column " +
           std::to_string(before.size() - line_start);
}

std::string found_null() {
    return "null";
}

std::string found_bool(bool value) {
    return value ? "boolean `true`" : "boolean `false`";
}

std::string found_float(double value) {
    // The shortest text that reads back as the same double, laid out with a decimal point
    // between 1e-5 and 1e16 and in exponent form outside.
    if (!std::isfinite(value)) {
        return std::string("floating point `") +
               (std::isnan(value) ? "NaN"
                : value < 0       ? "-inf"
                                  : "inf") +
               "`";
    }
    std::string out = "floating point `";
    // The sign is written by hand and then dropped, so negative zero prints as "-0.0".
    if (std::signbit(value)) {
        out.push_back('-');
        value = -value;
    }
    if (value == 0) {
        return out + "0.0`";
    }
    char buffer[64];
    // Scientific form with no precision gives the shortest digits that read back as the same
    // value; they are then regrouped according to the decimal exponent.
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e)) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    int exponent = 0;
    const std::string_view exponent_text = scientific.substr(e + 1);
    // from_chars accepts a leading '-' but not '+', so a '+' is stepped over.
    std::from_chars(exponent_text.data() + (exponent_text[0] == '+' ? 1 : 0),
                    exponent_text.data() + exponent_text.size(), exponent);
    const int length = static_cast<int>(digits.size());
    // 123.45 gives "1.2345e+02", digits 12345 and point 3, so the second branch prints 123.45. 100
    // gives point 3, past its one digit, and prints 100.0. 0.001 gives point -2 and prints 0.001.
    // 1e20 gives point 21 and falls to exponent form, printing 1e20.
    const int point = exponent + 1; // digits before the decimal point
    if (point >= length && point <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(point - length), '0');
        out += ".0";
    } else if (point > 0 && point <= 16) {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(point));
    } else if (point > -5 && point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (length > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        out += std::to_string(point - 1);
    }
    out.push_back('`');
    return out;
}

// Integers print in full; floating values go through found_float, so 1.0 prints as "floating point
// `1.0`".
std::string found_number(const Number& number) {
    switch (number.kind) {
    case Number::Kind::unsigned_integer:
        return "integer `" + std::to_string(number.unsigned_value) + "`";
    case Number::Kind::signed_integer:
        return "integer `" + std::to_string(number.signed_value) + "`";
    case Number::Kind::floating_point:
        break;
    }
    return found_float(number.float_value);
}

std::string found_string(std::string_view value) {
    // Quoted, with the quotation mark, the reverse solidus and control characters escaped.
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "string \"";
    out.reserve(out.size() + value.size() + 1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case 0:
            out += "\\0";
            continue;
        default:
            break;
        }
        unsigned code = c;
        if (c == 0xC2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) <= 0x9F) {
            code = static_cast<unsigned char>(value[++i]); // a C1 control character
        } else if (c >= 0x20 && c != 0x7F) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out += "\\u{";
        if (code >= 0x10) {
            out.push_back(hex[code >> 4]);
        }
        out.push_back(hex[code & 0xF]);
        out.push_back('}');
    }
    out.push_back('"');
    return out;
}

// These texts read like "invalid type: boolean `true`, expected a string", with the found part
// made by the found_ helpers.
std::string invalid_type(std::string_view found, std::string_view expected) {
    return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

// The remaining letters of null, true or false must follow one by one. pos_ has already moved past
// the byte that differs when the error is made.
Read<void> Reader::read_ident(std::string_view rest) {
    for (char expected : rest) {
        if (pos_ >= text_.size()) {
            return fail(error(std::string(eof_value)));
        }
        if (text_[pos_++] != expected) {
            return fail(error(std::string(expected_ident)));
        }
    }
    return {};
}

Read<Number> Reader::read_number() {
    return scan_number(false);
}

Read<Number> Reader::scan_number(bool skipping) {
    // A skipped number only has to be well formed; a number that is read is also converted,
    // and out-of-range magnitudes are refused.
    const std::size_t start = pos_;
    const std::size_t size = text_.size();
    const auto at = [&](std::size_t i) {
        return static_cast<unsigned char>(text_[i]);
    };
    const auto eof_error = [&] {
        // While skipping, running out of text inside a number counts as a malformed number rather
        // than as an early end of the value.
        return fail(error(std::string(skipping ? invalid_number : eof_value)));
    };

    const bool negative = at(pos_) == '-';
    if (negative) {
        ++pos_;
    }
    if (pos_ >= size) {
        return eof_error();
    }
    const unsigned char first = at(pos_++);
    std::uint64_t significand = first - '0';
    bool significand_overflow = false;
    bool nonzero = first != '0';
    // A leading zero may be followed by '.', 'e' or the end of the number, but not by a digit, so
    // "01" is refused.
    if (first == '0') {
        if (pos_ < size && is_digit(at(pos_))) {
            return fail(peek_error(std::string(invalid_number)));
        }
    } else if (is_digit(first)) {
        while (pos_ < size && is_digit(at(pos_))) {
            const unsigned digit = at(pos_) - '0';
            // This is significand*10 + digit > max rearranged so that it cannot overflow. Once the
            // flag is set, the wrapped significand is never used as an integer and the number
            // takes the floating-point path.
            if (!significand_overflow &&
                significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                significand_overflow = true;
            }
            significand = significand * 10 + digit;
            ++pos_;
        }
    } else {
        return fail(error(std::string(invalid_number)));
    }

    bool fraction = false;
    if (pos_ < size && at(pos_) == '.') {
        fraction = true;
        ++pos_;
        const std::size_t digits_start = pos_;
        while (pos_ < size && is_digit(at(pos_))) {
            nonzero = nonzero || at(pos_) != '0';
            ++pos_;
        }
        // A point must be followed by at least one digit. When reading, "1." at the very end of
        // the text is an early end; "1.e5" is an invalid number.
        if (pos_ == digits_start) {
            if (pos_ >= size && !skipping) {
                return fail(error(std::string(eof_value)));
            }
            return fail(peek_error(std::string(invalid_number)));
        }
    }
    bool exponent_part = false;
    if (pos_ < size && (at(pos_) == 'e' || at(pos_) == 'E')) {
        exponent_part = true;
        ++pos_;
        bool positive_exponent = true;
        if (pos_ < size && (at(pos_) == '+' || at(pos_) == '-')) {
            positive_exponent = at(pos_) == '+';
            ++pos_;
        }
        if (pos_ >= size) {
            return eof_error();
        }
        if (!is_digit(at(pos_++))) {
            return fail(error(std::string(invalid_number)));
        }
        std::int64_t exponent = at(pos_ - 1) - '0';
        bool exponent_overflow = false;
        while (pos_ < size && is_digit(at(pos_))) {
            exponent = exponent * 10 + (at(pos_) - '0');
            ++pos_;
            if (!exponent_overflow && exponent > std::numeric_limits<std::int32_t>::max()) {
                // Past any finite double: an error for a non-zero value growing, else zero.
                if (!skipping && nonzero && positive_exponent) {
                    return fail(error(std::string(number_out_of_range)));
                }
                exponent_overflow = true;
            }
            // The pinned value cannot overflow however many digits follow; past this point only
            // the flag matters, since from_chars reads the number again below.
            if (exponent_overflow) {
                exponent = std::numeric_limits<std::int32_t>::max();
            }
        }
    }

    Number number;
    if (skipping) {
        return number;
    }
    // Plain integers that fit stay exact. "-0" reads as unsigned 0, "-5" as signed -5, and
    // -9223372036854775808 as the signed minimum, since 0 - 2^63 wraps to it. Anything larger in
    // magnitude becomes a double.
    if (!fraction && !exponent_part && !significand_overflow) {
        if (!negative || significand == 0) {
            number.kind = Number::Kind::unsigned_integer;
            number.unsigned_value = significand;
            return number;
        }
        if (significand <= std::uint64_t{1} << 63) {
            number.kind = Number::Kind::signed_integer;
            number.signed_value = static_cast<std::int64_t>(0 - significand);
            return number;
        }
    }
    number.kind = Number::Kind::floating_point;
    const char* begin = text_.data() + start;
    const char* end = text_.data() + pos_;
    double value = 0;
    const auto parsed = std::from_chars(begin, end, value);
    if (parsed.ec == std::errc::result_out_of_range) {
        // Either too large or too small for a double: too small reads as zero.
        const char* digit = begin + (negative ? 1 : 0);
        while (digit < end && (*digit == '0' || *digit == '.')) {
            ++digit;
        }
        std::int64_t magnitude = 0;
        if (digit < end && *digit != 'e' && *digit != 'E') {
            const char* point = std::find(begin, end, '.');
            const char* exp = std::find_if(begin, end, [](char c) { return c == 'e' || c == 'E'; });
            const char* int_end = std::min(point, exp);
            magnitude = digit < int_end ? int_end - digit : -(digit - point);
            if (exp != end) {
                std::int64_t e = 0;
                const char* p = exp + 1;
                const bool minus = *p == '-';
                if (*p == '+' || *p == '-') {
                    ++p;
                }
                // Exponent digits stop counting at 2^40, so e cannot overflow however long the
                // digit run is.
                for (; p < end && e < (std::int64_t{1} << 40); ++p) {
                    e = e * 10 + (*p - '0');
                }
                magnitude += minus ? -e : e;
            }
            if (magnitude > 0) {
                return fail(error(std::string(number_out_of_range)));
            }
        }
        // Underflow keeps the sign: "-1e-400" reads as negative zero.
        value = negative ? -0.0 : 0.0;
    } else if (!std::isfinite(value)) {
        return fail(error(std::string(number_out_of_range)));
    }
    number.float_value = value;
    return number;
}

Read<std::uint16_t> Reader::read_hex4() {
    // With fewer than four bytes left, the position moves to the end of the text and the error is
    // an early end of the string, not a bad digit.
    if (text_.size() - pos_ < 4) {
        pos_ = text_.size();
        return fail(error(std::string(eof_string)));
    }
    std::uint16_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // Digits may be in either case and accumulate high digit first: "00e9" gives 0xE9.
        const int digit = hex_value(static_cast<unsigned char>(text_[pos_++]));
        if (digit < 0) {
            return fail(error(std::string(invalid_escape)));
        }
        value = static_cast<std::uint16_t>(value * 16 + digit);
    }
    return value;
}

Read<void> Reader::read_escape(char*& out) {
    // The reverse solidus has been consumed.
    if (pos_ >= text_.size()) {
        return fail(error(std::string(eof_string)));
    }
    const auto letter = static_cast<unsigned char>(text_[pos_++]);
    if (const char plain = simple_escape(letter)) {
        if (out) {
            *out++ = plain;
        }
        return {};
    }
    if (letter != 'u') {
        return fail(error(std::string(invalid_escape)));
    }
    auto unit = read_hex4();
    if (!unit) {
        return fail(std::move(unit.error()));
    }
    std::uint32_t code_point = *unit;
    // A low surrogate with no high surrogate before it is refused outright.
    if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
        return fail(error(std::string(lone_leading_surrogate)));
    }
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
        for (char expected : {'\\', 'u'}) {
            if (pos_ >= text_.size()) {
                return fail(error(std::string(eof_string)));
            }
            if (text_[pos_++] != expected) {
                return fail(error(std::string(unexpected_end_of_hex)));
            }
        }
        auto low = read_hex4();
        if (!low) {
            return fail(std::move(low.error()));
        }
        if (*low < 0xDC00 || *low > 0xDFFF) {
            return fail(error(std::string(lone_leading_surrogate)));
        }
        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
    }
    // out is null when the string is only being checked; otherwise it advances past the 1 to 4
    // bytes written.
    if (out) {
        out = write_utf8(out, code_point);
    }
    return {};
}

Read<void> Reader::scan_string(std::string* out, bool& escaped) {
    // The opening quotation mark has been consumed. Content that is not UTF-8 is reported once
    // the string has been read to its end. Up to the first escape the content stays where it
    // is; from there on it is copied to `out` while it is scanned.
    const std::size_t size = text_.size();
    const char* data = text_.data();
    const std::size_t start = pos_;
    bool copying = false;
    std::size_t used = 0;
    bool high = false;
    for (;;) {
        // Nothing is copied before the first escape; after it, each run is appended at used.
        pos_ = copying ? scan_run<true>(data, pos_, size, high, out, used)
                       : scan_run<false>(data, pos_, size, high, out, used);
        if (pos_ >= size) {
            return fail(error(std::string(eof_string)));
        }
        const auto c = static_cast<unsigned char>(data[pos_]);
        // Only the first escape switches to copying, and only when a destination was given;
        // skipping passes null and never copies.
        if (out && !copying && c == '\\') {
            copying = true;
            used = pos_ - start;
            // The content cannot outgrow the rest of the text; a short text is sized once.
            grow(*out, std::max(2 * used + 64, std::min<std::size_t>(size - start + 4, 4096)));
            std::memcpy(out->data(), data + start, used);
        }
        ++pos_;
        if (c == '"') {
            break;
        }
        if (c != '\\') {
            // Any other byte that ended the run is below 0x20, which a string may not hold raw.
            return fail(error(std::string(control_character)));
        }
        escaped = true;
        if (pos_ < size) {
            // The one-letter escapes inline; \u and errors take the full path.
            if (const char plain = simple_escape(static_cast<unsigned char>(data[pos_]))) {
                // There is room for this byte because every scan_run call leaves four bytes free
                // after the run.
                ++pos_;
                if (copying) {
                    (*out)[used++] = plain;
                }
                continue;
            }
        }
        char* cursor = copying ? out->data() + used : nullptr;
        if (auto escape = read_escape(cursor); !escape) {
            return escape;
        }
        if (copying) {
            used = static_cast<std::size_t>(cursor - out->data());
        }
    }
    if (copying) {
        out->resize(used);
    }
    // Only strings whose scan passed a byte from 0x80 up are checked, over the raw text between
    // the quotes, escapes included.
    if (high &&
        !valid_utf8(reinterpret_cast<const unsigned char*>(data) + start, pos_ - 1 - start)) {
        return fail(error(std::string(invalid_code_point)));
    }
    return {};
}

// Expects pos_ on the opening quotation mark. Without escapes the result views the text itself;
// with escapes it views scratch, which must outlive the view and stay unchanged while it is used.
Read<std::string_view> Reader::read_string(std::string& scratch) {
    ++pos_;
    const std::size_t start = pos_;
    scratch.clear();
    bool escaped = false;
    if (auto scanned = scan_string(&scratch, escaped); !scanned) {
        return fail(std::move(scanned.error()));
    }
    if (escaped) {
        return std::string_view(scratch);
    }
    return text_.substr(start, pos_ - 1 - start);
}

Read<void> Reader::skip_value() {
    // Open containers are kept as a stack of their opening brackets, so depth costs no stack.
    std::string enclosing_stack;
    // enclosing holds the innermost open container while it is not on the stack. It is pushed only
    // when a nested container opens, so the innermost frame is always either enclosing or the top
    // of the stack.
    std::optional<char> enclosing;
    for (;;) {
        const auto peek = peek_past_space();
        if (!peek) {
            return fail(peek_error(std::string(eof_value)));
        }
        std::optional<char> opened;
        switch (*peek) {
        case 'n':
            ++pos_;
            if (auto ident = read_ident("ull"); !ident) {
                return ident;
            }
            break;
        case 't':
            ++pos_;
            if (auto ident = read_ident("rue"); !ident) {
                return ident;
            }
            break;
        case 'f':
            ++pos_;
            if (auto ident = read_ident("alse"); !ident) {
                return ident;
            }
            break;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            if (auto number = scan_number(true); !number) {
                return fail(std::move(number.error()));
            }
            break;
        case '"': {
            ++pos_;
            bool escaped = false;
            if (auto skipped = scan_string(nullptr, escaped); !skipped) {
                return skipped;
            }
            break;
        }
        case '[':
        case '{':
            if (enclosing) {
                enclosing_stack.push_back(*enclosing);
                enclosing.reset();
            }
            ++pos_;
            opened = static_cast<char>(*peek);
            break;
        default:
            return fail(peek_error(std::string(expected_value)));
        }

        // Picks the container the value just read belongs to: a bracket just opened (no comma
        // allowed yet), the innermost container, or the next one on the stack. If there is none, a
        // lone top-level value has been skipped.
        bool accept_comma;
        char frame;
        if (opened) {
            accept_comma = false;
            frame = *opened;
        } else if (enclosing) {
            accept_comma = true;
            frame = *enclosing;
            enclosing.reset();
        } else if (!enclosing_stack.empty()) {
            accept_comma = true;
            frame = enclosing_stack.back();
            enclosing_stack.pop_back();
        } else {
            return {};
        }

        // Close every container that ends here; stop at a comma or at the next value.
        for (;;) {
            const auto next = peek_past_space();
            if (!next) {
                return fail(peek_error(std::string(frame == '[' ? eof_list : eof_object)));
            }
            // Trace of "[1,[2]]": the outer '[' opens and 1 is read. The comma sends the loop back
            // for the next value, and the inner '[' pushes the outer frame. Then 2 is read, and
            // the two ']' close the inner frame, pop the outer one and close it with the stack
            // empty.
            if (*next == ',' && accept_comma) {
                ++pos_;
                break;
            }
            const bool closes = (*next == ']' && frame == '[') || (*next == '}' && frame == '{');
            if (!closes) {
                if (accept_comma) {
                    return fail(peek_error(
                        std::string(frame == '[' ? expected_list_comma : expected_object_comma)));
                }
                // Right after an opening bracket, a byte that does not close it starts the first
                // member or element.
                break;
            }
            ++pos_;
            if (enclosing_stack.empty()) {
                return {};
            }
            frame = enclosing_stack.back();
            enclosing_stack.pop_back();
            accept_comma = true;
        }

        // Inside an object the next value must be preceded by a key and a colon; the key is
        // scanned but not kept.
        if (frame == '{') {
            const auto quote = peek_past_space();
            if (!quote) {
                return fail(peek_error(std::string(eof_object)));
            }
            if (*quote != '"') {
                return fail(peek_error(std::string(key_not_string)));
            }
            ++pos_;
            bool escaped = false;
            if (auto key = scan_string(nullptr, escaped); !key) {
                return key;
            }
            const auto colon = peek_past_space();
            if (!colon) {
                return fail(peek_error(std::string(eof_object)));
            }
            if (*colon != ':') {
                return fail(peek_error(std::string(expected_colon)));
            }
            ++pos_;
        }
        enclosing = frame;
    }
}

// Reads the offending value in order to describe it, so a scalar is consumed while a container is
// only named. The result reads like "invalid type: integer `5`, expected a boolean". If that value
// is itself malformed, its own error is returned instead.
ReadError Reader::invalid_type_here(std::string_view expected) {
    // At the end of the text c is 0, which falls through to the expected-value error.
    const unsigned char c = pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : 0;
    std::string found;
    switch (c) {
    case 'n':
    case 't':
    case 'f': {
        ++pos_;
        const std::string_view rest = c == 'n' ? "ull" : c == 't' ? "rue" : "alse";
        if (auto ident = read_ident(rest); !ident) {
            return std::move(ident.error());
        }
        found = c == 'n' ? found_null() : found_bool(c == 't');
        break;
    }
    case '"': {
        std::string scratch;
        auto value = read_string(scratch);
        if (!value) {
            return std::move(value.error());
        }
        found = found_string(*value);
        break;
    }
    case '[':
        found = "sequence";
        break;
    case '{':
        found = "map";
        break;
    default:
        if (c == '-' || is_digit(c)) {
            auto number = read_number();
            if (!number) {
                return std::move(number.error());
            }
            found = found_number(*number);
            break;
        }
        return peek_error(std::string(expected_value));
    }
    return error(invalid_type(found, expected));
}

// Accepts only true or false. Any other value is described by invalid_type_here, and a misspelling
// such as "trux" fails inside read_ident.
Read<bool> Reader::read_bool() {
    const auto peek = peek_past_space();
    if (!peek) {
        return fail(peek_error(std::string(eof_value)));
    }
    if (*peek == 't' || *peek == 'f') {
        ++pos_;
        if (auto ident = read_ident(*peek == 't' ? "rue" : "alse"); !ident) {
            return fail(std::move(ident.error()));
        }
        return *peek == 't';
    }
    return fail(invalid_type_here("a boolean"));
}

Read<std::optional<std::string>> Reader::read_optional_string() {
    const auto peek = peek_past_space();
    // This compares an optional, so an empty peek (end of text) is not 'n' and reaches the check
    // below.
    if (peek == 'n') {
        ++pos_;
        if (auto ident = read_ident("ull"); !ident) {
            return fail(std::move(ident.error()));
        }
        return std::optional<std::string>();
    }
    if (!peek) {
        return fail(peek_error(std::string(eof_value)));
    }
    if (*peek != '"') {
        return fail(invalid_type_here("a string"));
    }
    std::string scratch;
    auto value = read_string(scratch);
    if (!value) {
        return fail(std::move(value.error()));
    }
    // The view points into scratch exactly when the string had escapes; in that case scratch is
    // moved out, otherwise the slice of the text is copied.
    if (value->data() == scratch.data()) {
        return std::optional<std::string>(std::move(scratch));
    }
    return std::optional<std::string>(std::in_place, *value);
}

Read<std::uint64_t> Reader::read_unsigned(std::uint64_t max, std::string_view type_name) {
    const auto peek = peek_past_space();
    if (!peek) {
        return fail(peek_error(std::string(eof_value)));
    }
    if (*peek != '-' && !is_digit(*peek)) {
        return fail(invalid_type_here(type_name));
    }
    auto number = read_number();
    if (!number) {
        return fail(std::move(number.error()));
    }
    // Only a non-negative integer up to max passes. With max 255, both 300 and -1 are invalid
    // values and 1.0 is an invalid type. "-0" reads as unsigned 0 and passes.
    switch (number->kind) {
    case Number::Kind::unsigned_integer:
        if (number->unsigned_value <= max) {
            return number->unsigned_value;
        }
        return fail(error(invalid_value(found_number(*number), type_name)));
    case Number::Kind::signed_integer:
        return fail(error(invalid_value(found_number(*number), type_name)));
    case Number::Kind::floating_point:
        break;
    }
    return fail(error(invalid_type(found_number(*number), type_name)));
}

Read<std::optional<std::uint64_t>> Reader::read_optional_unsigned(std::uint64_t max,
                                                                  std::string_view type_name) {
    // null gives none; anything else, end of text included, goes through read_unsigned and its
    // errors.
    if (peek_past_space() == 'n') {
        ++pos_;
        if (auto ident = read_ident("ull"); !ident) {
            return fail(std::move(ident.error()));
        }
        return std::optional<std::uint64_t>();
    }
    auto value = read_unsigned(max, type_name);
    if (!value) {
        return fail(std::move(value.error()));
    }
    return std::optional<std::uint64_t>(*value);
}

// Overloads chosen by the target's type; on failure the target is left as it was.
Read<void> read_member(Reader& reader, bool& out) {
    auto value = reader.read_bool();
    if (!value) {
        return fail(std::move(value.error()));
    }
    out = *value;
    return {};
}

Read<void> read_member(Reader& reader, std::optional<std::string>& out) {
    auto value = reader.read_optional_string();
    if (!value) {
        return fail(std::move(value.error()));
    }
    out = std::move(*value);
    return {};
}

namespace {

// The field named by the key, or fields.size(). Members usually come in declaration order, so
// the search starts after the field found last.
std::size_t field_index(std::span<const std::string_view> fields, std::string_view key,
                        std::size_t& last) {
    const std::size_t count = fields.size();
    // Starts one past the last match and wraps around: with three fields and last 0 the order is
    // 1, 2, 0, so members in declaration order each match on the first compare. An unknown key
    // returns count.
    for (std::size_t step = 1; step <= count; ++step) {
        const std::size_t i = (last + step) % count;
        const std::string_view field = fields[i];
        if (field.size() == key.size() && field[0] == key[0] &&
            std::memcmp(field.data(), key.data(), key.size()) == 0) {
            last = i;
            return i;
        }
    }
    return count;
}

} // namespace

namespace detail {

// Accepts either form: array_form tells the caller whether it got '[' or '{'. Anything else is
// described as the wrong type against shape.expecting.
Read<void> start_record(Reader& reader, const RecordShape& shape, bool& array_form) {
    const auto peek = reader.peek_past_space();
    if (!peek) {
        return fail(reader.peek_error(std::string(eof_value)));
    }
    if (*peek == '[' || *peek == '{') {
        array_form = *peek == '[';
        reader.eat();
        return {};
    }
    return fail(reader.invalid_type_here(shape.expecting));
}

// Returns the next member's field index, fields.size() for an unknown key, or none at '}'. The
// reader is left at the member's value, just past the colon.
Read<std::optional<std::size_t>> next_member(Reader& reader, const RecordShape& shape,
                                             MemberProgress& progress) {
    auto peek = reader.peek_past_space();
    if (!peek) {
        return fail(reader.peek_error(std::string(eof_object)));
    }
    if (*peek == '}') {
        reader.eat();
        return std::optional<std::size_t>();
    }
    // A comma is required between members. None is taken before the first, so a leading comma
    // fails as a key that is not a string.
    if (*peek == ',' && !progress.first) {
        reader.eat();
        peek = reader.peek_past_space();
    } else if (progress.first) {
        progress.first = false;
    } else {
        return fail(reader.peek_error(std::string(expected_object_comma)));
    }
    if (!peek) {
        return fail(reader.peek_error(std::string(eof_value)));
    }
    if (*peek == '}') {
        return fail(reader.peek_error(std::string(trailing_comma)));
    }
    if (*peek != '"') {
        return fail(reader.peek_error(std::string(key_not_string)));
    }
    std::string scratch;
    auto key = reader.read_string(scratch);
    if (!key) {
        return fail(std::move(key.error()));
    }
    const std::size_t index = field_index(shape.fields, *key, progress.last_field);
    if (index < shape.fields.size()) {
        // seen keeps one bit per field index, so a second occurrence of a known field fails.
        // Unknown keys are not tracked and may repeat.
        if (progress.seen & (std::uint64_t{1} << index)) {
            // Reported where the object's end would have been looked for.
            if (reader.peek_past_space() == '}') {
                reader.eat();
            }
            return fail(reader.error("duplicate field `" + std::string(*key) + "`"));
        }
        progress.seen |= std::uint64_t{1} << index;
    }
    const auto colon = reader.peek_past_space();
    if (!colon) {
        return fail(reader.peek_error(std::string(eof_object)));
    }
    if (*colon != ':') {
        return fail(reader.peek_error(std::string(expected_colon)));
    }
    reader.eat();
    return std::optional<std::size_t>(index);
}

Read<bool> next_element(Reader& reader, const RecordShape& shape, std::size_t index) {
    const auto peek = reader.peek_past_space();
    if (!peek) {
        return fail(reader.peek_error(std::string(eof_list)));
    }
    if (*peek == ']') {
        // A ']' before the required count is an invalid length: a shape needing 3 elements given
        // "[1,2]" reports "invalid length 2". Otherwise false is returned with the ']' left
        // unconsumed.
        if (index < shape.required_elements) {
            reader.eat();
            return fail(reader.error(invalid_length(index, shape.expecting_elements)));
        }
        return false;
    }
    // The first element has no comma before it. Every later element needs one, and a comma
    // followed by ']' is a trailing comma.
    if (index == 0) {
        return true;
    }
    if (*peek != ',') {
        return fail(reader.peek_error(std::string(expected_list_comma)));
    }
    reader.eat();
    const auto next = reader.peek_past_space();
    if (!next) {
        return fail(reader.peek_error(std::string(eof_value)));
    }
    if (*next == ']') {
        return fail(reader.peek_error(std::string(trailing_comma)));
    }
    return true;
}

// ']' ends the array. A comma followed by ']' is a trailing comma, and a further element or
// anything else is trailing characters.
Read<void> end_array(Reader& reader) {
    const auto peek = reader.peek_past_space();
    if (!peek) {
        return fail(reader.peek_error(std::string(eof_list)));
    }
    if (*peek == ']') {
        reader.eat();
        return {};
    }
    if (*peek == ',') {
        reader.eat();
        if (reader.peek_past_space() == ']') {
            return fail(reader.peek_error(std::string(trailing_comma)));
        }
    }
    return fail(reader.peek_error(std::string(trailing_characters)));
}

// Any byte the peek finds after the top-level value is trailing characters.
Read<void> end_text(Reader& reader) {
    if (reader.peek_past_space()) {
        return fail(reader.peek_error(std::string(trailing_characters)));
    }
    return {};
}

} // namespace detail

} // namespace velquor::json
