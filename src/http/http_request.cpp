#include "http/http_request.hpp"

#include <algorithm>

namespace velquor {
namespace {

char lower_ascii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b,
                              [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

bool contains_ignoring_case(std::string_view text, std::string_view needle) {
    if (needle.empty()) {
        return true;
    }
    const auto found = std::ranges::search(
        text, needle, [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
    return !found.empty();
}

bool has_token(std::string_view header_value, std::string_view token) {
    return !for_each_list_element(header_value, [&](std::string_view element) {
        return !equals_ignoring_case(trim_blanks(element), token);
    });
}

} // namespace velquor
