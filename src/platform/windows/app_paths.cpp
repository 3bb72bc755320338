#include "platform/app_paths.hpp"

#include "platform/os_error.hpp"

#include <windows.h>

namespace velquor::platform {

std::expected<std::filesystem::path, std::string> executable_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
        }
        // A path that fills the buffer may have been cut short.
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path);
        }
        path.resize(path.size() * 2);
    }
}

std::optional<std::filesystem::path> resource_dir() {
    // Installed programs keep their resources beside the executable.
    auto executable = executable_path();
    if (!executable || !executable->has_parent_path()) {
        return std::nullopt;
    }
    return executable->parent_path();
}

} // namespace velquor::platform
