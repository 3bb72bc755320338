// The reader's failures and its messages: the texts it reports, the position suffix, and values
// shown the way its messages show them ("integer `7`", "string \"a\"").
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace velquor::json {

// A failure: the message and the byte offset through which the reader had examined the text.
struct ReadError {
    std::string message;
    std::size_t offset = 0;
};

template <class T> using Read = std::expected<T, ReadError>;

inline std::unexpected<ReadError> fail(ReadError error) {
    return std::unexpected(std::move(error));
}

// message + " at line L column C"; the column counts the bytes of the line up to the offset.
std::string error_text(std::string_view text, const ReadError& error);

inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_string = "EOF while parsing a string";
inline constexpr std::string_view expected_value = "expected value";
inline constexpr std::string_view expected_ident = "expected ident";
inline constexpr std::string_view expected_colon = "expected `:`";
inline constexpr std::string_view expected_object_comma = "expected `,` or `}`";
inline constexpr std::string_view expected_list_comma = "expected `,` or `]`";
inline constexpr std::string_view key_not_string = "key must be a string";
inline constexpr std::string_view trailing_comma = "trailing comma";
inline constexpr std::string_view trailing_characters = "trailing characters";
inline constexpr std::string_view invalid_escape = "invalid escape";
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view number_out_of_range = "number out of range";
inline constexpr std::string_view invalid_code_point = "invalid unicode code point";
inline constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view lone_leading_surrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view unexpected_end_of_hex = "unexpected end of hex escape";
inline constexpr std::string_view fewer_elements = "fewer elements in array";

struct Number;

// Found values as messages show them.
std::string found_null();
std::string found_bool(bool value);
std::string found_number(const Number& number);
std::string found_string(std::string_view value);

// "invalid type: {found}, expected {expected}" and "invalid value: ...".
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);

// "invalid length {n}, expected {expected}".
std::string invalid_length(std::size_t length, std::string_view expected);

} // namespace velquor::json
