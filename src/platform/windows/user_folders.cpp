/*
 * Returns the current user's roaming application-data folder from the shell, or the system's error
 * text when the lookup fails.
 */
#include "platform/user_folders.hpp"

#include "platform/os_error.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace velquor::platform {

std::expected<std::filesystem::path, std::string> user_config_root() {
    wchar_t* folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
    if (FAILED(result)) {
        CoTaskMemFree(folder);
        // A Win32 error wrapped in the HRESULT is unwrapped to its plain code for the text; any
        // other failure code is passed whole.
        const int code = HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result)
                                                                    : static_cast<int>(result);
        return std::unexpected(os_error_text(code));
    }
    std::filesystem::path root(folder);
    CoTaskMemFree(folder);
    return root;
}

} // namespace velquor::platform
