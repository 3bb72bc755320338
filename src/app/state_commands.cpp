// The commands on the application state: settings, print log, server information.
#include "app/commands.hpp"

#include "app/settings_file.hpp"
#include "core/identity.hpp"
#include "core/print_log.hpp"
#include "core/settings_json.hpp"
#include "http/start_server.hpp"

#include <nlohmann/json.hpp>

namespace velquor {

namespace {

void stop_server(ServerHandle handle) {
    if (handle) {
        handle->unblock();
    }
    // Released here; the request thread holds the last copy and closes the listener.
}

} // namespace

Settings get_settings(AppState& state) {
    return state.settings.get();
}

std::expected<void, std::string> save_settings(const ShellHandlePtr& shell, AppState& state,
                                               const Settings& next) {
    const Settings current = state.settings.get();
    const bool restart = next.network_access != current.network_access || next.port != current.port;

    ServerHandle started;
    std::string running_message;
    if (restart) {
        auto server = start_server_unannounced(shell, next.port, next.network_access);
        if (!server) {
            return std::unexpected(server.error());
        }
        started = std::move(server->handle);
        running_message = std::move(server->running_message);
    }

    auto path = settings_path();
    if (!path) {
        stop_server(std::move(started));
        return std::unexpected(path.error());
    }
    if (auto written = write_settings_file(*path, settings_to_pretty_json(next)); !written) {
        stop_server(std::move(started));
        return std::unexpected(written.error());
    }

    state.settings.set(next);
    if (started) {
        std::optional<ServerHandle> old = state.server.take();
        if (old) {
            stop_server(std::move(*old));
        }
        state.server.set(std::move(started));
        state.running_port.set(next.port);
        // Only now: a save that failed stopped its server again, and the log never said it ran.
        push_log(*shell, true, "-", running_message);
    }
    return {};
}

std::vector<LogEntry> get_logs(AppState& state) {
    // Copies, front (newest) first: the entries own their texts.
    return state.print_log.with([](const std::deque<LogEntry>& log) {
        return std::vector<LogEntry>(log.begin(), log.end());
    });
}

std::string get_server_info(AppState& state) {
    const std::optional<std::uint16_t> running = state.running_port.get();
    const std::uint16_t configured = state.settings.get().port;
    nlohmann::json info;
    info["configured_port"] = configured;
    info["port"] = running ? nlohmann::json(*running) : nlohmann::json(nullptr);
    info["version"] = std::string(APP_VERSION);
    return info.dump();
}

} // namespace velquor
