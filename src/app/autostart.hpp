// Launch at login as an XDG autostart entry that starts this very executable.
#pragma once

#include <filesystem>
#include <string>

namespace velquor {

// The Exec value for the path: quoted, with the characters the desktop-entry rules reserve
// escaped, so any path (blanks, quotes, dollars, percents) starts exactly this file.
std::string desktop_exec_value(const std::filesystem::path& executable);

// The whole entry file for the executable.
std::string autostart_entry_text(const std::filesystem::path& executable);

} // namespace velquor
