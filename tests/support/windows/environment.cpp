/*
 * Reads and sets the test process's environment variables through the wide Windows calls. Names
 * and values are converted between UTF-8 and UTF-16 with the platform helpers.
 */
#include "support/environment.hpp"

#include "platform/windows/wide_text.hpp"

#include <windows.h>

namespace velquor::testing {

std::optional<std::string> environment_variable(const std::string& name) {
    const std::wstring wide_name = platform::to_wide(name);
    // The sizing call returns the length including the terminator, or 0 when the variable is
    // missing, which gives none.
    const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) {
        return std::nullopt;
    }
    std::wstring value(size, L'\0');
    // The filling call returns the count without the terminator, so the resize drops the trailing
    // zero.
    value.resize(GetEnvironmentVariableW(wide_name.c_str(), value.data(), size));
    return platform::to_utf8(value);
}

void set_environment_variable(const std::string& name, const std::optional<std::string>& value) {
    // A none value passes nullptr, which removes the variable. The temporary wide strings live
    // until the call returns.
    SetEnvironmentVariableW(platform::to_wide(name).c_str(),
                            value ? platform::to_wide(*value).c_str() : nullptr);
}

} // namespace velquor::testing
