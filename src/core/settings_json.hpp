// The JSON forms of the settings record: reading file text or a parsed value, and writing the
// file layout and the compact form.
#pragma once

#include "core/settings.hpp"

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace velquor {

// Reads the file text strictly: object or array form, white space around it only, and a UTF-8
// byte-order mark at the very start, which is skipped; positions count from after it.
std::expected<Settings, std::string> settings_from_text(std::string_view text);

// Reads an already parsed value (the save_settings argument) by the same rules and with the same
// messages, less the position; an array longer than the record is "invalid length N".
std::expected<Settings, std::string> settings_from_json(const nlohmann::json& value);

// The file layout: one member per line, two spaces of indent, no line break at the end.
std::string settings_to_pretty_json(const Settings& settings);

// The same members with no white space between tokens.
std::string settings_to_compact_json(const Settings& settings);

} // namespace velquor
