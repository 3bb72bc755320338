// Where the desktop looks for programs to start at login.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace velquor::platform {

// The XDG autostart folder: $XDG_CONFIG_HOME/autostart, else ~/.config/autostart.
std::expected<std::filesystem::path, std::string> autostart_folder();

} // namespace velquor::platform
