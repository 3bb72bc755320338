// Replacing a file's whole content in one step, so that a failed write leaves the old content.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velquor::platform {

// Writes the content to a new file in the same folder, flushes it to disk and renames it over
// `path`. On failure the old file is untouched, nothing else is left behind, and the error is
// the operating system's text. Temporary files that saves of ended processes left beside `path`
// (a save cut short by a crash) are removed first.
std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::string_view content);

} // namespace velquor::platform
