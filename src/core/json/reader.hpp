// A strict single-pass JSON reader over a byte string: literals, numbers, strings and the skipping
// of whole values, each reporting where reading stopped. Records are read on top of it
// (record.hpp).
#pragma once

#include "core/json/messages.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquor::json {

// A JSON number as the reader holds it: an integer that fits 64 bits, else floating point.
struct Number {
    enum class Kind { unsigned_integer, signed_integer, floating_point };
    Kind kind = Kind::unsigned_integer;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0;
};

// The first byte of a number: '-' or a digit.
inline bool starts_number(unsigned char c) {
    return c == '-' || (c >= '0' && c <= '9');
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Skips space, tab, line feed and carriage return; the next byte, not consumed, or none.
    std::optional<unsigned char> peek_past_space() {
        while (pos_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') {
                return c;
            }
            ++pos_;
        }
        return std::nullopt;
    }

    // The next byte past white space, not consumed, when `starts` takes it for the first byte of
    // the value wanted: "EOF while parsing a value" at the end of the text, and for any other byte
    // the type error for the value there, naming what was `expecting`.
    template <class Starts>
    Read<unsigned char> peek_value(std::string_view expecting, Starts starts) {
        const auto c = peek_past_space();
        if (!c) {
            return fail(peek_error(eof_value));
        }
        if (!starts(*c)) {
            return fail(invalid_type_here(expecting));
        }
        return *c;
    }

    // Consumes the next byte past white space, which must be `expected`: the error `eof` when
    // the text ends first, `otherwise` for any other byte.
    Read<void> expect(char expected, std::string_view eof, std::string_view otherwise) {
        const auto c = peek_past_space();
        if (!c) {
            return fail(peek_error(eof));
        }
        if (*c != static_cast<unsigned char>(expected)) {
            return fail(peek_error(otherwise));
        }
        ++pos_;
        return {};
    }

    void eat() { ++pos_; }

    // An error through the bytes consumed so far, or through the byte under examination. Out of
    // line, so that the steps above stay small enough to inline.
    ReadError error(std::string message) const;
    ReadError error(std::string_view message) const;
    ReadError peek_error(std::string_view message) const;

    // The literal true, false or null that starts at the next byte, which is its first letter.
    Read<void> read_literal();

    // A number starting at the next byte ('-' or a digit).
    Read<Number> read_number();

    // A string whose opening quotation mark is the next byte. The content, unescaped, is a view
    // into the text when it holds no escape, else into scratch.
    Read<std::string_view> read_string(std::string& scratch);

    // Any well-formed value, nested to any depth, without recursion.
    Read<void> skip_value();

    // The type error for the value at the next byte, read whole where the message shows it.
    ReadError invalid_type_here(std::string_view expected);

private:
    Read<Number> scan_number(bool skipping);
    Read<void> scan_string(std::string* out, bool& escaped);
    Read<void> read_escape(char*& out);
    Read<std::uint16_t> read_hex4();

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace velquor::json
