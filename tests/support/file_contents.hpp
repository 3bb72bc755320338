// A whole file read as bytes, for tests that check what was written and fixtures that read what
// a process left behind.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace velquor::testing {

// None when the file cannot be opened, so that a missing file never passes for an empty one;
// callers to whom the two are the same say so with value_or("").
inline std::optional<std::string> file_contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace velquor::testing
