// A strict single-pass JSON reader over a byte string, for reading records field by field:
// tokens, value skipping, the reader's messages and the position at which reading stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace velquor::json {

// A failure: the message and the byte offset through which the reader had examined the text.
struct ReadError {
    std::string message;
    std::size_t offset = 0;
};

template <class T> using Read = std::expected<T, ReadError>;

// message + " at line L column C"; the column counts the bytes of the line up to the offset.
std::string error_text(std::string_view text, const ReadError& error);

// A JSON number as the reader holds it: an integer that fits 64 bits, else floating point.
struct Number {
    enum class Kind { unsigned_integer, signed_integer, floating_point };
    Kind kind = Kind::unsigned_integer;
    std::uint64_t unsigned_value = 0;
    std::int64_t signed_value = 0;
    double float_value = 0;
};

// Found values as messages show them.
std::string found_null();
std::string found_bool(bool value);
std::string found_number(const Number& number);
std::string found_string(std::string_view value);
std::string found_float(double value);

// "invalid type: {found}, expected {expected}" and "invalid value: ...".
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);

// "invalid length {n}, expected {expected}".
std::string invalid_length(std::size_t length, std::string_view expected);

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

    void eat() { ++pos_; }

    // An error through the bytes consumed so far, or through the byte under examination.
    ReadError error(std::string message) const { return {std::move(message), pos_}; }
    ReadError peek_error(std::string message) const {
        return {std::move(message), pos_ < text_.size() ? pos_ + 1 : pos_};
    }

    // The rest of a literal whose first byte has been consumed ("ull" after n).
    Read<void> read_ident(std::string_view rest);

    // A number starting at the next byte ('-' or a digit).
    Read<Number> read_number();

    // A string whose opening quotation mark is the next byte. The content, unescaped, is a view
    // into the text when it holds no escape, else into scratch.
    Read<std::string_view> read_string(std::string& scratch);

    // Any well-formed value, nested to any depth, without recursion.
    Read<void> skip_value();

    // The type error for the value at the next byte, read whole where the message shows it.
    ReadError invalid_type_here(std::string_view expected);

    // Field values.
    Read<bool> read_bool();
    Read<std::optional<std::string>> read_optional_string();
    Read<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view type_name);
    Read<std::optional<std::uint64_t>> read_optional_unsigned(std::uint64_t max,
                                                              std::string_view type_name);

private:
    Read<Number> scan_number(bool skipping);
    Read<void> scan_string(std::string* out, bool& escaped);
    Read<void> read_escape(char*& out);
    Read<std::uint16_t> read_hex4();

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Reading a JSON value into a record's member, by the member's type.
Read<void> read_member(Reader& reader, bool& out);
Read<void> read_member(Reader& reader, std::optional<std::string>& out);

template <class T> constexpr std::string_view unsigned_type_name() {
    static_assert(std::is_unsigned_v<T> && sizeof(T) <= 4);
    if constexpr (sizeof(T) == 1) {
        return "u8";
    } else if constexpr (sizeof(T) == 2) {
        return "u16";
    } else {
        return "u32";
    }
}

template <class T> Read<void> read_member(Reader& reader, T& out) {
    auto value = reader.read_unsigned(std::numeric_limits<T>::max(), unsigned_type_name<T>());
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    out = static_cast<T>(*value);
    return {};
}

template <class T> Read<void> read_member(Reader& reader, std::optional<T>& out) {
    auto value =
        reader.read_optional_unsigned(std::numeric_limits<T>::max(), unsigned_type_name<T>());
    if (!value) {
        return std::unexpected(std::move(value.error()));
    }
    out = *value ? std::optional<T>(static_cast<T>(**value)) : std::nullopt;
    return {};
}

// A record read field by field: its description, its JSON keys in declaration order (also the
// element order of the array form), and how many leading array elements have no default.
struct RecordShape {
    std::string_view expecting;
    std::string_view expecting_elements;
    std::span<const std::string_view> fields;
    std::size_t required_elements = 0;
};

namespace detail {
// Where the reading of an object's members stands.
struct MemberProgress {
    bool first = true;
    std::uint64_t seen = 0; // a bit per field already read
    std::size_t last_field = 0;
};

Read<void> start_record(Reader& reader, const RecordShape& shape, bool& array_form);
Read<std::optional<std::size_t>> next_member(Reader& reader, const RecordShape& shape,
                                             MemberProgress& progress);
Read<bool> next_element(Reader& reader, const RecordShape& shape, std::size_t index);
Read<void> end_array(Reader& reader);
Read<void> end_text(Reader& reader);
} // namespace detail

// Reads the whole text as one record in object or array form, followed by white space only.
// read_field(reader, index) reads the value of field `index` at the reader's position.
template <class ReadField>
std::expected<void, std::string> read_record(std::string_view text, const RecordShape& shape,
                                             ReadField&& read_field) {
    Reader reader(text);
    auto result = [&]() -> Read<void> {
        bool array_form = false;
        if (auto started = detail::start_record(reader, shape, array_form); !started) {
            return started;
        }
        if (array_form) {
            std::size_t index = 0;
            for (; index < shape.fields.size(); ++index) {
                auto more = detail::next_element(reader, shape, index);
                if (!more) {
                    return std::unexpected(std::move(more.error()));
                }
                if (!*more) {
                    break;
                }
                if (auto field = read_field(reader, index); !field) {
                    return field;
                }
            }
            if (auto ended = detail::end_array(reader); !ended) {
                return ended;
            }
        } else {
            detail::MemberProgress progress;
            for (;;) {
                auto member = detail::next_member(reader, shape, progress);
                if (!member) {
                    return std::unexpected(std::move(member.error()));
                }
                if (!*member) {
                    break;
                }
                if (**member < shape.fields.size()) {
                    if (auto field = read_field(reader, **member); !field) {
                        return field;
                    }
                } else if (auto skipped = reader.skip_value(); !skipped) {
                    return skipped;
                }
            }
        }
        return detail::end_text(reader);
    }();
    if (!result) {
        return std::unexpected(error_text(text, result.error()));
    }
    return {};
}

} // namespace velquor::json
