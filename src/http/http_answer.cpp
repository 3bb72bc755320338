#include "http/http_answer.hpp"

#include "core/json_text.hpp"

namespace velquor {

Answer json_response(std::uint16_t status, nlohmann::json value) {
    // Error texts may carry bytes from the OS or a peer that are not UTF-8: replace them, never
    // throw.
    return {status, compact_json(value)};
}

Answer error_response(std::uint16_t status, std::string_view message) {
    return json_response(status, nlohmann::json{{"error", std::string(message)}});
}

std::string error_json(std::string_view message) {
    return error_response(200, message).body;
}

} // namespace velquor
