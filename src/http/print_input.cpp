#include "http/print_input.hpp"

#include "core/ascii.hpp"

#include <algorithm>

namespace velquor {

bool is_json_request(std::span<const HttpHeader> headers) {
    return std::ranges::any_of(headers, [](const HttpHeader& header) {
        return ascii::equals_ignoring_case(header.name, "Content-Type") &&
               ascii::contains_ignoring_case(header.value, "application/json");
    });
}

PrintInput read_print_input(std::span<const HttpHeader> headers,
                            std::expected<std::string, BodyError> body) {
    PrintInput input;
    input.json = is_json_request(headers);
    if (input.json && body) {
        input.request = read_print_request(*body);
        body->clear();
        body->shrink_to_fit();
    }
    input.body = std::move(body);
    return input;
}

const std::string* logo_to_fetch(const PrintInput& input) {
    if (!input.json || !input.request || !input.request->logo || input.logo) {
        return nullptr;
    }
    return &*input.request->logo;
}

} // namespace velquor
