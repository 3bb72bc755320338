// The settings file "settings.json" in the per-user configuration folder: where it is, reading it
// at start-up, and replacing it on a save.
#pragma once

#include "core/settings.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velquor {

inline constexpr std::string_view SETTINGS_FILE_NAME = "settings.json";

// The file's path; creates the configuration folder (and its parents) on every call.
std::expected<std::filesystem::path, std::string> settings_path();

// The settings in the file, or the default record when the file is missing or unusable.
Settings load_settings();

// Replaces the file's content with `text`; a failed write leaves the old content.
std::expected<void, std::string> write_settings_file(const std::filesystem::path& path,
                                                     std::string_view text);

} // namespace velquor
