#include "core/json/messages.hpp"

#include "core/json/reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velquor::json {

namespace {

std::string found_float(double value) {
    // The shortest text that reads back as the same double, laid out with a decimal point
    // between 1e-5 and 1e16 and in exponent form outside. The reader refuses numbers that are
    // not finite, so none comes here.
    std::string out = "floating point `";
    if (std::signbit(value)) {
        out.push_back('-');
        value = -value;
    }
    if (value == 0) {
        return out + "0.0`";
    }
    char buffer[64];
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
    std::from_chars(exponent_text.data() + (exponent_text[0] == '+' ? 1 : 0),
                    exponent_text.data() + exponent_text.size(), exponent);
    const int length = static_cast<int>(digits.size());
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

std::string invalid_type(std::string_view found, std::string_view expected) {
    return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

ReadError Reader::invalid_type_here(std::string_view expected) {
    const unsigned char c = pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : 0;
    std::string found;
    switch (c) {
    case 'n':
    case 't':
    case 'f': {
        if (auto literal = read_literal(); !literal) {
            return std::move(literal.error());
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
        if (starts_number(c)) {
            auto number = read_number();
            if (!number) {
                return std::move(number.error());
            }
            found = found_number(*number);
            break;
        }
        return peek_error(expected_value);
    }
    return error(invalid_type(found, expected));
}

} // namespace velquor::json
