// Per-user folders of the desktop platform.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace velquor::platform {

// The per-user configuration root: $XDG_CONFIG_HOME, else $HOME/.config.
std::expected<std::filesystem::path, std::string> user_config_root();

} // namespace velquor::platform
