#include "app/setup.hpp"

#include "app/damaged_settings.hpp"
#include "app/tray.hpp"
#include "core/app_state.hpp"
#include "core/identity.hpp"
#include "core/print_log.hpp"
#include "http/start_server.hpp"
#include "platform/open_files.hpp"

namespace velquor {

namespace {

// The configured port, then the default port once: the first server that starts is kept, and
// each failure is logged. The port that serves, or none.
std::optional<std::uint16_t> start_first_server(const DesktopAppPtr& app, AppState& state,
                                                const Settings& settings) {
    for (const std::uint16_t port : {settings.port, DEFAULT_PORT}) {
        auto started = start_server(app, port, settings.network_access);
        if (started) {
            state.server.set(std::move(*started));
            return port;
        }
        push_log(*app, false, "-", started.error());
        if (port == DEFAULT_PORT) {
            break; // the default port is tried once
        }
    }
    return std::nullopt;
}

// Said once at start: the windows' browser runs without its sandbox.
std::string sandbox_off_message() {
    const std::string product(PRODUCT_NAME);
    return "Running as root: the embedded browser runs with its sandbox switched off (it shows "
           "only " +
           product + "'s own pages)";
}

} // namespace

std::expected<void, std::string> setup_app(const DesktopAppPtr& app) {
    platform::raise_open_file_limit(); // every connection of the print server is an open file
    AppState& state = *app->app_state();
    if (app->web_engine_sandbox_off()) {
        push_log(*app, true, "-", sandbox_off_message());
    }
    const Settings settings = load_settings_at_start(*app);
    state.settings.set(settings);
    state.running_port.set(start_first_server(app, state, settings));
    return build_tray(app);
}

} // namespace velquor
