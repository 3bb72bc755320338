#include "core/json/reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace velquor::json {

namespace {

bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

} // namespace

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
        return fail(error(skipping ? invalid_number : eof_value));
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
    if (first == '0') {
        if (pos_ < size && is_digit(at(pos_))) {
            return fail(peek_error(invalid_number));
        }
    } else if (is_digit(first)) {
        while (pos_ < size && is_digit(at(pos_))) {
            const unsigned digit = at(pos_) - '0';
            if (!significand_overflow &&
                significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                significand_overflow = true;
            }
            significand = significand * 10 + digit;
            ++pos_;
        }
    } else {
        return fail(error(invalid_number));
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
        if (pos_ == digits_start) {
            if (pos_ >= size && !skipping) {
                return fail(error(eof_value));
            }
            return fail(peek_error(invalid_number));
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
            return fail(error(invalid_number));
        }
        std::int64_t exponent = at(pos_ - 1) - '0';
        bool exponent_overflow = false;
        while (pos_ < size && is_digit(at(pos_))) {
            exponent = exponent * 10 + (at(pos_) - '0');
            ++pos_;
            if (!exponent_overflow && exponent > std::numeric_limits<std::int32_t>::max()) {
                // Past any finite double: an error for a non-zero value growing, else zero.
                if (!skipping && nonzero && positive_exponent) {
                    return fail(error(number_out_of_range));
                }
                exponent_overflow = true;
            }
            if (exponent_overflow) {
                exponent = std::numeric_limits<std::int32_t>::max();
            }
        }
    }

    Number number;
    if (skipping) {
        return number;
    }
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
                for (; p < end && e < (std::int64_t{1} << 40); ++p) {
                    e = e * 10 + (*p - '0');
                }
                magnitude += minus ? -e : e;
            }
            if (magnitude > 0) {
                return fail(error(number_out_of_range));
            }
        }
        value = negative ? -0.0 : 0.0;
    } else if (!std::isfinite(value)) {
        return fail(error(number_out_of_range));
    }
    number.float_value = value;
    return number;
}

} // namespace velquor::json
