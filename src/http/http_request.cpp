#include "http/http_request.hpp"

#include "core/ascii.hpp"

namespace velquor {

std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool has_token(std::string_view header_value, std::string_view token) {
    return !for_each_list_element(header_value, [&](std::string_view element) {
        return !ascii::equals_ignoring_case(trim_blanks(element), token);
    });
}

} // namespace velquor
