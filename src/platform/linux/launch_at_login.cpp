/*
 * Keeps launch at login as a desktop file in the XDG autostart folder: enabling creates the folder
 * when missing and writes the entry in one atomic replace, disabling deletes it, and checking only
 * tests that the file exists. The Exec line quotes the executable path and then escapes it for the
 * desktop file, and each failure carries the step that failed with the system's text.
 */
#include "platform/launch_at_login.hpp"

#include "platform/linux/autostart_entry.hpp"
#include "platform/linux/replace_file.hpp"
#include "platform/os_error.hpp"
#include "platform/user_folders.hpp"

#include <system_error>

namespace velquor::platform {

namespace {

// For the name velquor the entry is <folder>/velquor.desktop.
std::filesystem::path entry_path(const std::filesystem::path& folder, std::string_view name) {
    return folder / (std::string(name) + ".desktop");
}

// Code 0 means no system error was involved, so no text is looked up for it.
LaunchAtLoginFailure failure(LaunchAtLoginFailure::Step step, int code) {
    return {step, code, code != 0 ? os_error_text(code) : std::string()};
}

// The folder, created when missing: opening the store.
std::expected<std::filesystem::path, LaunchAtLoginFailure> open_folder() {
    auto folder = autostart_folder();
    if (!folder) {
        // A folder that cannot be named has no error code, so its message stands as the text and
        // the code stays 0.
        return std::unexpected(
            LaunchAtLoginFailure{LaunchAtLoginFailure::Step::open_store, 0, folder.error()});
    }
    std::error_code error;
    // create_directories reports an existing folder as false without setting an error, so only a
    // real failure ends here.
    if (std::filesystem::create_directories(*folder, error); error) {
        return std::unexpected(failure(LaunchAtLoginFailure::Step::open_store, error.value()));
    }
    return *folder;
}

} // namespace

std::expected<std::filesystem::path, std::string> autostart_folder() {
    auto root = user_config_root();
    if (!root) {
        return root;
    }
    return *root / "autostart";
}

std::string desktop_exec_value(const std::filesystem::path& executable) {
    // Inside the quotes, " ` $ \ take a backslash; then the value itself escapes backslashes
    // and control characters; % would start a field code.
    std::string quoted = "\"";
    // For /a$b this pass gives "/a\$b", and the second pass doubles that backslash, so the entry
    // reads "/a\\$b".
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
        // A lone percent would be read as a field code; the doubled one stands for the character,
        // so /opt/50% gives /opt/50%%.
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
    // The launcher's own texts, as the installed application entry shows them.
    return "[Desktop Entry]\nType=Application\nName=Velquor\n"
           "Comment=Print receipts instantly from any web POS — no dialog, no delay.\nExec=" +
           desktop_exec_value(executable) +
           "\nIcon=velquor\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

LaunchAtLoginStore launch_at_login_store() {
    return LaunchAtLoginStore::autostart_folder;
}

bool launch_at_login_enabled(std::string_view name) {
    // A folder that cannot be named, or an error from exists, both count as not enabled.
    auto folder = autostart_folder();
    std::error_code error;
    // Any entry of that name counts, whatever it holds.
    return folder && std::filesystem::exists(entry_path(*folder, name), error);
}

std::expected<void, LaunchAtLoginFailure>
enable_launch_at_login(std::string_view name, const std::filesystem::path& executable) {
    auto folder = open_folder();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    // Replaced in one step, so the desktop never reads half an entry.
    if (const int error =
            replace_file_or_error(entry_path(*folder, name), autostart_entry_text(executable));
        error != 0) {
        return std::unexpected(failure(LaunchAtLoginFailure::Step::write_entry, error));
    }
    return {};
}

std::expected<void, LaunchAtLoginFailure> disable_launch_at_login(std::string_view name) {
    auto folder = open_folder();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    std::error_code error;
    // remove returns false without an error when there was no entry, which counts as success.
    if (!std::filesystem::remove(entry_path(*folder, name), error) && error) {
        return std::unexpected(failure(LaunchAtLoginFailure::Step::remove_entry, error.value()));
    }
    return {};
}

} // namespace velquor::platform
