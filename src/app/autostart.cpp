#include "app/autostart.hpp"

#include "app/commands.hpp"
#include "config/app_context.hpp"
#include "core/identity.hpp"
#include "platform/atomic_file.hpp"
#include "platform/autostart_folder.hpp"
#include "platform/os_error.hpp"

#include <nlohmann/json.hpp>

#include <system_error>

namespace velquor {

namespace {

std::string system_text(const std::error_code& error) {
    return platform::os_error_text(error.value());
}

std::filesystem::path entry_name() {
    return std::string(APP_IDENTIFIER) + ".desktop";
}

} // namespace

std::string desktop_exec_value(const std::filesystem::path& executable) {
    // Inside the quotes, " ` $ \ take a backslash; then the value itself escapes backslashes
    // and control characters; % would start a field code.
    std::string quoted = "\"";
    for (char c : executable.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        case '%':
            value += "%%";
            break;
        default:
            value += c;
        }
    }
    return value;
}

std::string autostart_entry_text(const std::filesystem::path& executable) {
    return "[Desktop Entry]\nType=Application\nName=" + std::string(PRODUCT_NAME) +
           "\nComment=" + std::string(PACKAGE_DESCRIPTION) +
           "\nExec=" + desktop_exec_value(executable) +
           "\nIcon=velquor\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

std::string autostart_status_json(bool enabled) {
    nlohmann::json status;
    status["enabled"] = enabled;
    status["requiresApproval"] = false;
    status["supported"] = true;
    return status.dump();
}

std::string get_autostart_status() {
    auto folder = platform::autostart_folder();
    std::error_code error;
    // Any entry of ours counts, whatever it holds.
    const bool enabled = folder && std::filesystem::exists(*folder / entry_name(), error);
    return autostart_status_json(enabled);
}

std::expected<std::string, std::string> set_autostart_enabled(DesktopShell& shell, bool enabled) {
    auto folder = platform::autostart_folder();
    std::error_code error;
    if (!folder || (std::filesystem::create_directories(*folder, error), error)) {
        return std::unexpected(std::string("failed to open autostart folder"));
    }
    const std::filesystem::path entry = *folder / entry_name();
    if (!enabled) {
        if (!std::filesystem::remove(entry, error) && error) {
            return std::unexpected("failed to remove autostart entry: " + system_text(error));
        }
        return autostart_status_json(false);
    }
    auto executable = shell.executable_path();
    if (!executable) {
        return std::unexpected("failed to resolve executable path: " + executable.error());
    }
    // Replaced in one step, so the desktop never reads half an entry.
    if (auto written = platform::replace_file(entry, autostart_entry_text(*executable)); !written) {
        return std::unexpected("failed to write autostart entry: " + written.error());
    }
    return autostart_status_json(true);
}

} // namespace velquor
