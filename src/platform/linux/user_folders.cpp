#include "platform/user_folders.hpp"

#include <cstdlib>

namespace velquor::platform {

std::expected<std::filesystem::path, std::string> user_config_root() {
    // The XDG base-directory rules: a relative value is invalid and is ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        return std::filesystem::path(xdg);
    }
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        return std::filesystem::path(home) / ".config";
    }
    return std::unexpected(std::string("neither XDG_CONFIG_HOME nor HOME is an absolute path"));
}

} // namespace velquor::platform
