#include "core/json_text.hpp"

#include <nlohmann/json.hpp>

namespace velquor {

std::string compact_json(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string compact_json(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string json_string(std::string_view text) {
    return compact_json(nlohmann::json(std::string(text)));
}

} // namespace velquor
