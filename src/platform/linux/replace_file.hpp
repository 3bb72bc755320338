// The atomic replace with the system's error code, for adapters that report the code itself.
#pragma once

#include <filesystem>
#include <string_view>

namespace velquor::platform {

// As replace_file; 0 on success, else the errno value of the step that failed.
int replace_file_or_error(const std::filesystem::path& path, std::string_view content);

} // namespace velquor::platform
