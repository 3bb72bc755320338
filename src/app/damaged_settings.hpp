// Reading the settings at start-up without losing a damaged file: a file that is there but
// cannot be used is moved aside under a fresh name before anything can save over it, and the
// print log says so.
#pragma once

#include "core/settings.hpp"
#include "core/shell_handle.hpp"

#include <expected>
#include <filesystem>
#include <string>

namespace velquor {

// Moves the file to the first free name of "settings.json.damaged", "settings.json.damaged-2",
// ...; an earlier copy is never replaced. Gives the new path or the reason it could not move.
std::expected<std::filesystem::path, std::string>
keep_damaged_settings(const std::filesystem::path& path);

// The settings for start-up: the file's, or the default record; a damaged file is kept aside
// and reported in the print log.
Settings load_settings_at_start(ShellHandle& shell);

} // namespace velquor
