#include "app/autostart.hpp"

#include "app/commands.hpp"
#include "core/identity.hpp"

#include <nlohmann/json.hpp>

namespace velquor {

namespace {

// The Run key's value is named after the product; an autostart entry's file after the
// application's identifier, as the desktop's own entries are.
constexpr std::string_view AUTOSTART_VALUE_NAME = PRODUCT_NAME;

std::string_view record_name() {
    return platform::launch_at_login_store() == platform::LaunchAtLoginStore::registry_run_key
               ? AUTOSTART_VALUE_NAME
               : APP_IDENTIFIER;
}

} // namespace

std::string launch_at_login_failure_text(platform::LaunchAtLoginStore store,
                                         const platform::LaunchAtLoginFailure& failure) {
    using Step = platform::LaunchAtLoginFailure::Step;
    if (store == platform::LaunchAtLoginStore::registry_run_key) {
        return failure.step == Step::open_store
                   ? std::string("failed to open registry key")
                   : "registry operation failed with code " + std::to_string(failure.code);
    }
    switch (failure.step) {
    case Step::open_store:
        return "failed to open autostart folder";
    case Step::write_entry:
        return "failed to write autostart entry: " + failure.os_text;
    case Step::remove_entry:
        return "failed to remove autostart entry: " + failure.os_text;
    }
    return {};
}

std::string autostart_status_json(bool enabled) {
    nlohmann::json status;
    status["enabled"] = enabled;
    status["requiresApproval"] = false;
    status["supported"] = true;
    return status.dump();
}

std::string get_autostart_status() {
    return autostart_status_json(platform::launch_at_login_enabled(record_name()));
}

std::expected<std::string, std::string> set_autostart_enabled(DesktopApp& app, bool enabled) {
    std::expected<void, platform::LaunchAtLoginFailure> done;
    if (enabled) {
        auto executable = app.executable_path();
        if (!executable) {
            return std::unexpected("failed to resolve executable path: " + executable.error());
        }
        done = platform::enable_launch_at_login(record_name(), *executable);
    } else {
        done = platform::disable_launch_at_login(record_name());
    }
    if (!done) {
        return std::unexpected(
            launch_at_login_failure_text(platform::launch_at_login_store(), done.error()));
    }
    return autostart_status_json(enabled);
}

} // namespace velquor
