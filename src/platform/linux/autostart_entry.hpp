// Launch at login on Linux: an XDG autostart entry, <folder>/<name>.desktop, that starts this
// very executable.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace velquor::platform {

// The XDG autostart folder: $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
std::expected<std::filesystem::path, std::string> autostart_folder();

// The Exec value for the path: quoted, with the characters the desktop-entry rules reserve
// escaped, so any path (blanks, quotes, dollars, percents) starts exactly this file.
std::string desktop_exec_value(const std::filesystem::path& executable);

// The whole entry file for the executable.
std::string autostart_entry_text(const std::filesystem::path& executable);

} // namespace velquor::platform
