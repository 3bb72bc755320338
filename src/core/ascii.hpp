// ASCII case, as protocol words and device names compare: only A-Z and a-z change case, whatever
// the locale, and every other byte (those of UTF-8 sequences among them) stands for itself.
#pragma once

#include <algorithm>
#include <string_view>

namespace velquor::ascii {

constexpr char to_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool same_ignoring_case(char a, char b) {
    return to_lower(a) == to_lower(b);
}

constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, same_ignoring_case);
}

constexpr bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

constexpr bool contains_ignoring_case(std::string_view text, std::string_view needle) {
    return needle.empty() || !std::ranges::search(text, needle, same_ignoring_case).empty();
}

} // namespace velquor::ascii
