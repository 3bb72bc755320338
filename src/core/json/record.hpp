// Reading a record from one JSON value in object or array form. A record is described by one
// table: each field's JSON key and the member its value is read into, in declaration order.
#pragma once

#include "core/json/reader.hpp"

#include <cstdint>
#include <cstring>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace velquor::json {

// Reading a JSON value into a record's member, by the member's type.
Read<void> read_member(Reader& reader, bool& out);
Read<void> read_member(Reader& reader, std::optional<std::string>& out);

namespace detail {
Read<std::uint64_t> read_unsigned(Reader& reader, std::uint64_t max, std::string_view type_name);
Read<std::optional<std::uint64_t>> read_optional_unsigned(Reader& reader, std::uint64_t max,
                                                          std::string_view type_name);
} // namespace detail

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
    auto value =
        detail::read_unsigned(reader, std::numeric_limits<T>::max(), unsigned_type_name<T>());
    if (!value) {
        return fail(std::move(value.error()));
    }
    out = static_cast<T>(*value);
    return {};
}

template <class T> Read<void> read_member(Reader& reader, std::optional<T>& out) {
    auto value = detail::read_optional_unsigned(reader, std::numeric_limits<T>::max(),
                                                unsigned_type_name<T>());
    if (!value) {
        return fail(std::move(value.error()));
    }
    out = *value ? std::optional<T>(static_cast<T>(**value)) : std::nullopt;
    return {};
}

template <class Record> struct Field {
    std::string_view key;
    Read<void> (*read)(Reader& reader, Record& record);
};

namespace detail {
template <class Member> struct record_of;
template <class Record, class Type> struct record_of<Type Record::*> { using type = Record; };
} // namespace detail

// The table entry that reads the value of `key` into the member: field<&Settings::port>("port").
template <auto member>
constexpr Field<typename detail::record_of<decltype(member)>::type> field(std::string_view key) {
    using Record = typename detail::record_of<decltype(member)>::type;
    return {key, [](Reader& reader, Record& record) {
                return read_member(reader, record.*member);
            }};
}

// A record's description in messages, its fields (at most 64), and how many leading elements of
// the array form have no default.
template <class Record> struct RecordShape {
    std::string_view expecting;
    std::string_view expecting_elements;
    std::span<const Field<Record>> fields;
    std::size_t required_elements = 0;
};

// Text as it was given, or a parsed value written out again as compact JSON. Such a value holds
// each key once, and an array longer than the record is an invalid length, not trailing text.
enum class Source { text, parsed_value };

namespace detail {
// Where the reading of an object's members stands.
struct MemberProgress {
    bool first = true;
    std::uint64_t seen = 0; // a bit per field already read
    std::size_t last_field = 0;
    std::string key_scratch;
};

Read<void> start_record(Reader& reader, std::string_view expecting, bool& array_form);
// The next member's key, or none at the end of the object.
Read<std::optional<std::string_view>> next_key(Reader& reader, MemberProgress& progress);
// After the key of field `index` (or of no field, `index` == `count`): up to its value.
Read<void> start_value(Reader& reader, std::string_view key, std::size_t index, std::size_t count,
                       MemberProgress& progress);
Read<bool> next_element(Reader& reader, std::string_view expecting_elements,
                        std::size_t required_elements, std::size_t index);
Read<void> end_array(Reader& reader, std::size_t elements, Source source);
Read<void> end_text(Reader& reader);

// The field named by the key, or fields.size(). Members usually come in declaration order, so
// the search starts after the field found last.
template <class Record>
std::size_t find_field(std::span<const Field<Record>> fields, std::string_view key,
                       std::size_t& last) {
    const std::size_t count = fields.size();
    for (std::size_t step = 1; step <= count; ++step) {
        const std::size_t i = (last + step) % count;
        const std::string_view field = fields[i].key;
        if (field.size() == key.size() && field[0] == key[0] &&
            std::memcmp(field.data(), key.data(), key.size()) == 0) {
            last = i;
            return i;
        }
    }
    return count;
}
} // namespace detail

// Reads one record at the reader's position; only white space may follow it.
template <class Record>
Read<Record> read_record(Reader& reader, const RecordShape<Record>& shape,
                         Source source = Source::text) {
    Record record;
    bool array_form = false;
    if (auto started = detail::start_record(reader, shape.expecting, array_form); !started) {
        return fail(std::move(started.error()));
    }
    if (array_form) {
        std::size_t index = 0;
        for (; index < shape.fields.size(); ++index) {
            auto more = detail::next_element(reader, shape.expecting_elements,
                                             shape.required_elements, index);
            if (!more) {
                return fail(std::move(more.error()));
            }
            if (!*more) {
                break;
            }
            if (auto read = shape.fields[index].read(reader, record); !read) {
                return fail(std::move(read.error()));
            }
        }
        if (auto ended = detail::end_array(reader, index, source); !ended) {
            return fail(std::move(ended.error()));
        }
    } else {
        detail::MemberProgress progress;
        for (;;) {
            auto key = detail::next_key(reader, progress);
            if (!key) {
                return fail(std::move(key.error()));
            }
            if (!*key) {
                break;
            }
            const std::size_t count = shape.fields.size();
            const std::size_t index = detail::find_field(shape.fields, **key, progress.last_field);
            if (auto value = detail::start_value(reader, **key, index, count, progress); !value) {
                return fail(std::move(value.error()));
            }
            auto read =
                index < count ? shape.fields[index].read(reader, record) : reader.skip_value();
            if (!read) {
                return fail(std::move(read.error()));
            }
        }
    }
    if (auto ended = detail::end_text(reader); !ended) {
        return fail(std::move(ended.error()));
    }
    return record;
}

// Reads the whole text as one record; the error text ends with " at line L column C".
template <class Record>
std::expected<Record, std::string> read_record(std::string_view text,
                                               const RecordShape<Record>& shape) {
    Reader reader(text);
    auto record = read_record(reader, shape);
    if (!record) {
        return std::unexpected(error_text(text, record.error()));
    }
    return std::move(*record);
}

} // namespace velquor::json
