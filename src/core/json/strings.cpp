#include "core/json/reader.hpp"

#include "core/utf8.hpp"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velquor::json {

namespace {

// A byte that ends the plain run of a string: a quotation mark, a reverse solidus or a control
// character. Bytes from 80 up stay in the run and are checked once the string has ended.
bool ends_run(unsigned char c) {
    return c == '"' || c == '\\' || c < 0x20;
}

// Sets the length of `out` without filling the new bytes: they are all written before they are
// read, or cut off.
void grow(std::string& out, std::size_t length) {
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
    std::size_t length = copy ? out->size() : 0;
    std::size_t written = used;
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
    const __m128i control_bits = _mm_set1_epi8(static_cast<char>(0xE0));
    const __m128i zero = _mm_setzero_si128();
    int high_mask = 0;
    for (; size - pos >= 16; pos += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
        if constexpr (copy) {
            make_room(16 + 4);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + written), bytes);
        }
        high_mask |= _mm_movemask_epi8(bytes);
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
            _mm_cmpeq_epi8(_mm_and_si128(bytes, control_bits), zero));
        if (const int mask = _mm_movemask_epi8(special)) {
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
    seen_high = high_mask != 0;
#endif
    const std::size_t start = pos;
    for (; pos < size && !ends_run(static_cast<unsigned char>(data[pos])); ++pos) {
        seen_high = seen_high || static_cast<unsigned char>(data[pos]) >= 0x80;
    }
    high = high || seen_high;
    if constexpr (copy) {
        make_room(pos - start + 4);
        std::memcpy(target + written, data + start, pos - start);
        used = written + (pos - start);
    }
    return pos;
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

} // namespace

Read<std::uint16_t> Reader::read_hex4() {
    if (text_.size() - pos_ < 4) {
        pos_ = text_.size();
        return fail(error(eof_string));
    }
    std::uint16_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_value(static_cast<unsigned char>(text_[pos_++]));
        if (digit < 0) {
            return fail(error(invalid_escape));
        }
        value = static_cast<std::uint16_t>(value * 16 + digit);
    }
    return value;
}

Read<void> Reader::read_escape(char*& out) {
    // The reverse solidus has been consumed.
    if (pos_ >= text_.size()) {
        return fail(error(eof_string));
    }
    const auto letter = static_cast<unsigned char>(text_[pos_++]);
    if (const char plain = simple_escape(letter)) {
        if (out) {
            *out++ = plain;
        }
        return {};
    }
    if (letter != 'u') {
        return fail(error(invalid_escape));
    }
    auto unit = read_hex4();
    if (!unit) {
        return fail(std::move(unit.error()));
    }
    std::uint32_t code_point = *unit;
    if (code_point >= 0xDC00 && code_point <= 0xDFFF) {
        return fail(error(lone_leading_surrogate));
    }
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
        for (char expected : {'\\', 'u'}) {
            if (pos_ >= text_.size()) {
                return fail(error(eof_string));
            }
            if (text_[pos_++] != expected) {
                return fail(error(unexpected_end_of_hex));
            }
        }
        auto low = read_hex4();
        if (!low) {
            return fail(std::move(low.error()));
        }
        if (*low < 0xDC00 || *low > 0xDFFF) {
            return fail(error(lone_leading_surrogate));
        }
        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (*low - 0xDC00);
    }
    if (out) {
        out = encode_utf8(code_point, out);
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
        pos_ = copying ? scan_run<true>(data, pos_, size, high, out, used)
                       : scan_run<false>(data, pos_, size, high, out, used);
        if (pos_ >= size) {
            return fail(error(eof_string));
        }
        const auto c = static_cast<unsigned char>(data[pos_]);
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
            return fail(error(control_character));
        }
        escaped = true;
        if (pos_ < size) {
            // The one-letter escapes inline; \u and errors take the full path.
            if (const char plain = simple_escape(static_cast<unsigned char>(data[pos_]))) {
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
    // The raw text is checked, escapes and all: an escape is ASCII and so breaks a multi-byte
    // sequence exactly as its unescaped character would.
    if (high && !is_valid_utf8(text_.substr(start, pos_ - 1 - start))) {
        return fail(error(invalid_code_point));
    }
    return {};
}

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

} // namespace velquor::json
