// Invariant checks for fuzz targets: a broken invariant aborts, so libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace velquor::fuzz {

inline void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}

// A reader error ends with " at line L column C", where L and C lie within the input.
inline void check_position_suffix(std::string_view error, std::string_view input) {
    const std::size_t at = error.rfind(" at line ");
    check(at != std::string_view::npos && at > 0, "error text has a position");
    const std::string_view position = error.substr(at + 9);
    const std::size_t column_at = position.find(" column ");
    check(column_at != std::string_view::npos, "position names a column");
    const auto number = [](std::string_view digits) {
        check(!digits.empty() && digits.size() <= 20, "position number is present");
        std::size_t value = 0;
        for (char c : digits) {
            check(c >= '0' && c <= '9', "position number is decimal");
            value = value * 10 + static_cast<std::size_t>(c - '0');
        }
        return value;
    };
    const std::size_t line = number(position.substr(0, column_at));
    const std::size_t column = number(position.substr(column_at + 8));
    std::size_t lines = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < input.size() && lines < line; ++i) {
        if (input[i] == '\n') {
            ++lines;
            line_start = i + 1;
        }
    }
    check(line >= 1 && lines == line, "line lies within the input");
    check(column <= input.size() - line_start, "column lies within the line");
}

// Text that a reader accepted is JSON by a second reader's judgement too. That reader refuses
// numbers beyond a double, which ours only refuses where it reads them, not where it skips them.
// The parsed value, when it has one.
inline std::optional<nlohmann::json> check_well_formed(std::string_view text) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::out_of_range& error) {
        check(error.id == 406, "only a number beyond a double stops the second reader");
    } catch (const nlohmann::json::exception&) {
        check(false, "accepted text is JSON");
    }
    return std::nullopt;
}

} // namespace velquor::fuzz
