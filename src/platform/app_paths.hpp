// Where the program itself lies: the running executable and its installed resource folder.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace velquor::platform {

// The full path of the running executable.
std::expected<std::filesystem::path, std::string> executable_path();

// The installed resource folder: on Linux the share folder beside the executable's prefix,
// <prefix>/share/velquor for <prefix>/bin/velquor; on Windows the executable's own folder. None
// when the executable's path cannot be had.
std::optional<std::filesystem::path> resource_dir();

} // namespace velquor::platform
