// Renaming a file to a name that must not be taken yet: an existing file is never replaced.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace velquor::platform {

// Gives true when `from` now has the name `to`, false when `to` already exists (nothing has
// changed then), or the operating system's error text.
std::expected<bool, std::string> rename_if_free(const std::filesystem::path& from,
                                                const std::filesystem::path& to);

} // namespace velquor::platform
