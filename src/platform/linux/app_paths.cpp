/*
 * Finds the running executable by reading the /proc/self/exe link, and takes the resource folder
 * two levels above it, so /usr/bin/velquor gives /usr/share/velquor.
 */
#include "platform/app_paths.hpp"

#include "platform/os_error.hpp"

#include <cerrno>
#include <system_error>

namespace velquor::platform {

std::expected<std::filesystem::path, std::string> executable_path() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::unexpected(os_error_text(error.value()));
    }
    return path;
}

std::optional<std::filesystem::path> resource_dir() {
    auto executable = executable_path();
    // A link that cannot be read gives no folder, not an error.
    if (!executable || !executable->has_parent_path()) {
        return std::nullopt;
    }
    return executable->parent_path().parent_path() / "share" / "velquor";
}

} // namespace velquor::platform
