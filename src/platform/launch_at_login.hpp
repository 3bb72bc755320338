// Launch at login: the system's record that starts this program when the user logs in (the
// current user's Run key on Windows, an XDG autostart entry on Linux).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velquor::platform {

// Where the system keeps the record; the portable layer words its failures after it.
enum class LaunchAtLoginStore { registry_run_key, autostart_folder };
LaunchAtLoginStore launch_at_login_store();

// The step that failed, with the system's error code and its text.
struct LaunchAtLoginFailure {
    enum class Step { open_store, write_entry, remove_entry };
    Step step = Step::open_store;
    int code = 0;
    std::string os_text;
};

// Whether a record named `name` exists, whatever it holds.
bool launch_at_login_enabled(std::string_view name);

// Writes the record named `name` that starts `executable`, replacing any record of that name.
std::expected<void, LaunchAtLoginFailure>
enable_launch_at_login(std::string_view name, const std::filesystem::path& executable);

// Removes the record named `name`; a record that does not exist is success.
std::expected<void, LaunchAtLoginFailure> disable_launch_at_login(std::string_view name);

} // namespace velquor::platform
