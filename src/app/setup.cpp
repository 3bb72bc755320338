#include "app/setup.hpp"

#include "app/damaged_settings.hpp"
#include "app/tray.hpp"
#include "core/app_state.hpp"
#include "core/print_log.hpp"
#include "http/start_server.hpp"
#include "platform/open_files.hpp"

namespace velquor {

std::expected<void, std::string> setup_app(const DesktopShellPtr& shell) {
    platform::raise_open_file_limit(); // every connection of the print server is an open file
    AppState& state = *shell->app_state();
    const Settings settings = load_settings_at_start(*shell);
    state.settings.set(settings);

    std::optional<std::uint16_t> running_port;
    auto started = start_server(shell, settings.port, settings.network_access);
    if (started) {
        state.server.set(std::move(*started));
        running_port = settings.port;
    } else {
        push_log(*shell, false, "-", started.error());
        if (settings.port != DEFAULT_PORT) {
            auto fallback = start_server(shell, DEFAULT_PORT, settings.network_access);
            if (fallback) {
                state.server.set(std::move(*fallback));
                running_port = DEFAULT_PORT;
            } else {
                push_log(*shell, false, "-", fallback.error());
            }
        }
    }
    state.running_port.set(running_port);

    return build_tray(shell);
}

} // namespace velquor
