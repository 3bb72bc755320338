// The twelve page commands and their dispatcher. Each runs on the shell's event-loop thread to
// its end; failures are error texts.
#pragma once

#include "app/command_call.hpp"
#include "app/desktop_app.hpp"
#include "core/app_state.hpp"
#include "core/log_entry.hpp"
#include "core/settings.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquor {

inline constexpr std::string_view THEME_CHANGED_EVENT = "theme-changed";
inline constexpr std::string_view README_FILE_NAME = "README.md";

// Runs the named command and answers the call; false, unanswered, for an unknown name.
bool dispatch_command(CommandCall& call);

Settings get_settings(AppState& state);
// Restarts the print server when the port or network access changes; on failure nothing changes.
std::expected<void, std::string> save_settings(const ShellHandlePtr& shell, AppState& state,
                                               const Settings& next);
std::vector<LogEntry> get_logs(AppState& state);
// {"configured_port":…,"port":…,"version":…}
std::string get_server_info(AppState& state);

std::expected<std::vector<std::string>, std::string> get_printers();
std::string test_print_job();
std::expected<void, std::string> test_print(ShellHandle& shell, std::string_view printer_name);
std::optional<std::string> get_local_ip();
void broadcast_theme(ShellHandle& shell, bool light);

// {"enabled":…,"requiresApproval":false,"supported":true}
std::string autostart_status_json(bool enabled);
std::string get_autostart_status();
std::expected<std::string, std::string> set_autostart_enabled(DesktopApp& app, bool enabled);

WindowDefinition manual_window_definition();
std::expected<void, std::string> open_manual(DesktopApp& app);
std::expected<std::string, std::string> get_readme(DesktopApp& app);

} // namespace velquor
