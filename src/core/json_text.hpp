// JSON text as the program writes it: compact, non-ASCII as UTF-8, and any byte that is not
// UTF-8 replaced by U+FFFD instead of failing (texts from the OS or a peer may hold such bytes).
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace velquor {

std::string compact_json(const nlohmann::json& value);
std::string compact_json(const nlohmann::ordered_json& value);

// The text as a JSON string.
std::string json_string(std::string_view text);

} // namespace velquor
