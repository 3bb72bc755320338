#include "core/json/record.hpp"

namespace velquor::json {

Read<void> read_member(Reader& reader, bool& out) {
    auto first =
        reader.peek_value("a boolean", [](unsigned char c) { return c == 't' || c == 'f'; });
    if (!first) {
        return fail(std::move(first.error()));
    }
    if (auto literal = reader.read_literal(); !literal) {
        return literal;
    }
    out = *first == 't';
    return {};
}

Read<void> read_member(Reader& reader, std::optional<std::string>& out) {
    auto first =
        reader.peek_value("a string", [](unsigned char c) { return c == '"' || c == 'n'; });
    if (!first) {
        return fail(std::move(first.error()));
    }
    if (*first == 'n') {
        if (auto null = reader.read_literal(); !null) {
            return null;
        }
        out.reset();
        return {};
    }
    std::string scratch;
    auto value = reader.read_string(scratch);
    if (!value) {
        return fail(std::move(value.error()));
    }
    if (value->data() == scratch.data()) {
        out = std::move(scratch);
    } else {
        out.emplace(*value);
    }
    return {};
}

namespace detail {

Read<std::uint64_t> read_unsigned(Reader& reader, std::uint64_t max, std::string_view type_name) {
    if (auto first = reader.peek_value(type_name, starts_number); !first) {
        return fail(std::move(first.error()));
    }
    auto number = reader.read_number();
    if (!number) {
        return fail(std::move(number.error()));
    }
    switch (number->kind) {
    case Number::Kind::unsigned_integer:
        if (number->unsigned_value <= max) {
            return number->unsigned_value;
        }
        return fail(reader.error(invalid_value(found_number(*number), type_name)));
    case Number::Kind::signed_integer:
        return fail(reader.error(invalid_value(found_number(*number), type_name)));
    case Number::Kind::floating_point:
        break;
    }
    return fail(reader.error(invalid_type(found_number(*number), type_name)));
}

Read<std::optional<std::uint64_t>> read_optional_unsigned(Reader& reader, std::uint64_t max,
                                                          std::string_view type_name) {
    if (reader.peek_past_space() == 'n') {
        if (auto null = reader.read_literal(); !null) {
            return fail(std::move(null.error()));
        }
        return std::optional<std::uint64_t>();
    }
    auto value = read_unsigned(reader, max, type_name);
    if (!value) {
        return fail(std::move(value.error()));
    }
    return std::optional<std::uint64_t>(*value);
}

Read<void> start_record(Reader& reader, std::string_view expecting, bool& array_form) {
    auto first = reader.peek_value(expecting, [](unsigned char c) { return c == '[' || c == '{'; });
    if (!first) {
        return fail(std::move(first.error()));
    }
    array_form = *first == '[';
    reader.eat();
    return {};
}

Read<std::optional<std::string_view>> next_key(Reader& reader, MemberProgress& progress) {
    auto peek = reader.peek_past_space();
    if (!peek) {
        return fail(reader.peek_error(eof_object));
    }
    if (*peek == '}') {
        reader.eat();
        return std::optional<std::string_view>();
    }
    if (progress.first) {
        progress.first = false;
    } else {
        if (*peek != ',') {
            return fail(reader.peek_error(expected_object_comma));
        }
        reader.eat();
        peek = reader.peek_past_space();
        if (!peek) {
            return fail(reader.peek_error(eof_value));
        }
    }
    if (*peek == '}') {
        return fail(reader.peek_error(trailing_comma));
    }
    if (*peek != '"') {
        return fail(reader.peek_error(key_not_string));
    }
    auto key = reader.read_string(progress.key_scratch);
    if (!key) {
        return fail(std::move(key.error()));
    }
    return std::optional<std::string_view>(*key);
}

Read<void> start_value(Reader& reader, std::string_view key, std::size_t index, std::size_t count,
                       MemberProgress& progress) {
    if (index < count) {
        if (progress.seen & (std::uint64_t{1} << index)) {
            // Reported where the object's end would have been looked for.
            if (reader.peek_past_space() == '}') {
                reader.eat();
            }
            return fail(reader.error("duplicate field `" + std::string(key) + "`"));
        }
        progress.seen |= std::uint64_t{1} << index;
    }
    return reader.expect(':', eof_object, expected_colon);
}

Read<bool> next_element(Reader& reader, std::string_view expecting_elements,
                        std::size_t required_elements, std::size_t index) {
    const auto peek = reader.peek_past_space();
    if (!peek) {
        return fail(reader.peek_error(eof_list));
    }
    if (*peek == ']') {
        if (index < required_elements) {
            reader.eat();
            return fail(reader.error(invalid_length(index, expecting_elements)));
        }
        return false;
    }
    if (index == 0) {
        return true;
    }
    if (*peek != ',') {
        return fail(reader.peek_error(expected_list_comma));
    }
    reader.eat();
    const auto next = reader.peek_past_space();
    if (!next) {
        return fail(reader.peek_error(eof_value));
    }
    if (*next == ']') {
        return fail(reader.peek_error(trailing_comma));
    }
    return true;
}

Read<void> end_array(Reader& reader, std::size_t elements, Source source) {
    const auto peek = reader.peek_past_space();
    if (!peek) {
        return fail(reader.peek_error(eof_list));
    }
    if (*peek == ']') {
        reader.eat();
        return {};
    }
    if (*peek == ',') {
        reader.eat();
        if (reader.peek_past_space() == ']') {
            return fail(reader.peek_error(trailing_comma));
        }
        if (source == Source::parsed_value) {
            // We wrote the text, so the rest is well formed: the message counts every element.
            std::size_t length = elements;
            for (;;) {
                if (auto skipped = reader.skip_value(); !skipped) {
                    return skipped;
                }
                ++length;
                if (reader.peek_past_space() != ',') {
                    break;
                }
                reader.eat();
            }
            return fail(reader.error(invalid_length(length, fewer_elements)));
        }
    }
    return fail(reader.peek_error(trailing_characters));
}

Read<void> end_text(Reader& reader) {
    if (reader.peek_past_space()) {
        return fail(reader.peek_error(trailing_characters));
    }
    return {};
}

} // namespace detail

} // namespace velquor::json
