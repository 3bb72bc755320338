// The settings file "settings.json" in the per-user configuration folder: where it is, reading it
// at start-up, and replacing it on a save.
#pragma once

#include "core/settings.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velquor {

inline constexpr std::string_view SETTINGS_FILE_NAME = "settings.json";

// The file's path; creates the configuration folder (and its parents) on every call.
std::expected<std::filesystem::path, std::string> settings_path();

// A settings file larger than this is not read: no hand-made settings come near it.
inline constexpr std::size_t SETTINGS_FILE_LIMIT = 1024 * 1024;

// What the file held at start-up: the settings (the default record unless the file was read),
// and, for a file that is there but could not be used, what was wrong with it.
struct SettingsFileRead {
    Settings settings;
    std::filesystem::path path;        // empty when the folder could not be had
    std::optional<std::string> damage; // none for a file that was read, or is missing
};

SettingsFileRead read_settings_file();

// The settings in the file, or the default record when the file is missing or unusable.
Settings load_settings();

// Replaces the file's content with `text`; a failed write leaves the old content.
std::expected<void, std::string> write_settings_file(const std::filesystem::path& path,
                                                     std::string_view text);

} // namespace velquor
