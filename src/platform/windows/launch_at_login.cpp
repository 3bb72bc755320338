/*
 * Manages launch at login through a named value under the current user's Run key in the registry.
 * Enabling writes the quoted executable path as a string value, disabling deletes that value, and
 * the check only tests whether it exists. Each call opens and closes the key itself. A failure
 * carries the step, the status code and the system's text.
 */
#include "platform/launch_at_login.hpp"

#include "platform/os_error.hpp"
#include "platform/windows/wide_text.hpp"

#include <windows.h>

namespace velquor::platform {
namespace {

constexpr wchar_t RUN_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

LaunchAtLoginFailure failure(LaunchAtLoginFailure::Step step, LSTATUS code) {
    return LaunchAtLoginFailure{step, static_cast<int>(code),
                                os_error_text(static_cast<int>(code))};
}

// The Run key is opened, never created.
LSTATUS open_run_key(REGSAM access, HKEY& key) {
    // Opening fails when the key is missing. A user without a Run key then gets false from the
    // check and an open_store failure from enabling or disabling.
    return RegOpenKeyExW(HKEY_CURRENT_USER, RUN_KEY, 0, access, &key);
}

} // namespace

LaunchAtLoginStore launch_at_login_store() {
    return LaunchAtLoginStore::registry_run_key;
}

bool launch_at_login_enabled(std::string_view name) {
    HKEY key = nullptr;
    // A Run key that cannot be opened for reading counts as not enabled.
    if (open_run_key(KEY_READ, key) != ERROR_SUCCESS) {
        return false;
    }
    // Whatever the value's type and data: a value of another copy of the program counts too.
    DWORD type = 0;
    const LSTATUS found =
        RegQueryValueExW(key, to_wide(name).c_str(), nullptr, &type, nullptr, nullptr);
    RegCloseKey(key);
    return found == ERROR_SUCCESS;
}

std::expected<void, LaunchAtLoginFailure>
enable_launch_at_login(std::string_view name, const std::filesystem::path& executable) {
    HKEY key = nullptr;
    if (const LSTATUS opened = open_run_key(KEY_WRITE, key); opened != ERROR_SUCCESS) {
        return std::unexpected(failure(LaunchAtLoginFailure::Step::open_store, opened));
    }
    // Quoted, so a path with blanks stays one program; the size counts the terminating NUL.
    const std::wstring data = L"\"" + executable.native() + L"\"";
    // For example, the path C:\a.exe becomes 10 characters with its quotes, so (10 + 1) * 2 = 22
    // bytes are written.
    const auto size = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    const LSTATUS set = RegSetValueExW(key, to_wide(name).c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(data.c_str()), size);
    RegCloseKey(key);
    if (set != ERROR_SUCCESS) {
        return std::unexpected(failure(LaunchAtLoginFailure::Step::write_entry, set));
    }
    return {};
}

std::expected<void, LaunchAtLoginFailure> disable_launch_at_login(std::string_view name) {
    HKEY key = nullptr;
    if (const LSTATUS opened = open_run_key(KEY_WRITE, key); opened != ERROR_SUCCESS) {
        return std::unexpected(failure(LaunchAtLoginFailure::Step::open_store, opened));
    }
    const LSTATUS deleted = RegDeleteValueW(key, to_wide(name).c_str());
    RegCloseKey(key);
    // A value that is already absent counts as disabled, so disabling twice succeeds.
    if (deleted != ERROR_SUCCESS && deleted != ERROR_FILE_NOT_FOUND) {
        return std::unexpected(failure(LaunchAtLoginFailure::Step::remove_entry, deleted));
    }
    return {};
}

} // namespace velquor::platform
