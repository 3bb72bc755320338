// One answer of the print service: a status and a compact JSON body with the cross-origin headers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace velquor {

struct Answer {
    std::uint16_t status = 200;
    std::string body; // compact JSON text; a 204 answer sends none of it
};

inline constexpr std::string_view JSON_CONTENT_TYPE = "application/json; charset=utf-8";

// The headers every answer carries, in their order on the wire.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> ANSWER_HEADERS{{
    {"Content-Type", JSON_CONTENT_TYPE},
    {"Access-Control-Allow-Origin", "*"},
    {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
    {"Access-Control-Allow-Headers", "Content-Type"},
}};

// Compact JSON, object keys sorted, non-ASCII text as UTF-8.
Answer json_response(std::uint16_t status, nlohmann::json value);

// {"error": message}
Answer error_response(std::uint16_t status, std::string_view message);

// The compact text of {"error": message}.
std::string error_json(std::string_view message);

} // namespace velquor
