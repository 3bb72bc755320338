#include "platform/rename_if_free.hpp"

#include "platform/os_error.hpp"

#include <windows.h>

namespace velquor::platform {

std::expected<bool, std::string> rename_if_free(const std::filesystem::path& from,
                                                const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move refuses a taken name, in the same step.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
        return false;
    }
    return std::unexpected(os_error_text(static_cast<int>(code)));
}

} // namespace velquor::platform
