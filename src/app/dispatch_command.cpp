// Selects one of the twelve commands by its exact name, reads its arguments and answers the call.
#include "app/commands.hpp"

#include "core/json_text.hpp"
#include "core/print_log.hpp"
#include "core/settings_json.hpp"

#include <nlohmann/json.hpp>

#include <optional>

namespace velquor {

namespace {

// An argument of the call, or the rejection that names the command and the key.
class Arguments {
public:
    explicit Arguments(CommandCall& call) : call_(call) {}

    const nlohmann::json* find(std::string_view key) {
        if (call_.args.is_object()) {
            if (auto found = call_.args.find(key); found != call_.args.end()) {
                return &*found;
            }
        }
        fail(key, "is missing");
        return nullptr;
    }

    std::optional<std::string> text(std::string_view key) {
        const nlohmann::json* value = find(key);
        if (value == nullptr) {
            return std::nullopt;
        }
        if (!value->is_string()) {
            fail(key, "is not a string");
            return std::nullopt;
        }
        return value->get<std::string>();
    }

    std::optional<bool> flag(std::string_view key) {
        const nlohmann::json* value = find(key);
        if (value == nullptr) {
            return std::nullopt;
        }
        if (!value->is_boolean()) {
            fail(key, "is not a boolean");
            return std::nullopt;
        }
        return value->get<bool>();
    }

    std::optional<Settings> settings(std::string_view key) {
        const nlohmann::json* value = find(key);
        if (value == nullptr) {
            return std::nullopt;
        }
        auto read = settings_from_json(*value);
        if (!read) {
            fail(key, "is invalid: " + read.error());
            return std::nullopt;
        }
        return *read;
    }

    void fail(std::string_view key, const std::string& reason) {
        call_.reject(
            json_string("command " + call_.name + ": argument " + std::string(key) + " " + reason));
    }

private:
    CommandCall& call_;
};

void answer(CommandCall& call, const std::expected<std::string, std::string>& result) {
    if (result) {
        call.resolve(*result);
    } else {
        call.reject(json_string(result.error()));
    }
}

void answer(CommandCall& call, const std::expected<void, std::string>& result) {
    if (result) {
        call.resolve("null");
    } else {
        call.reject(json_string(result.error()));
    }
}

} // namespace

bool dispatch_command(CommandCall& call) {
    const std::string& name = call.name;
    DesktopApp& app = *call.app;
    AppState& state = *app.app_state();
    Arguments args(call);

    if (name == "get_settings") {
        call.resolve(settings_to_compact_json(get_settings(state)));
    } else if (name == "save_settings") {
        if (auto next = args.settings("settings")) {
            answer(call, save_settings(call.app, state, *next));
        }
    } else if (name == "get_logs") {
        std::string out = "[";
        for (const LogEntry& entry : get_logs(state)) {
            if (out.size() > 1) {
                out += ',';
            }
            write_log_entry(entry, out);
        }
        out += ']';
        call.resolve(out);
    } else if (name == "get_server_info") {
        call.resolve(get_server_info(state));
    } else if (name == "get_printers") {
        auto printers = get_printers();
        if (printers) {
            call.resolve(compact_json(nlohmann::json(*printers)));
        } else {
            call.reject(json_string(printers.error()));
        }
    } else if (name == "test_print") {
        if (auto printer = args.text("printerName")) {
            answer(call, test_print(app, *printer));
        }
    } else if (name == "get_local_ip") {
        const auto ip = get_local_ip();
        call.resolve(ip ? json_string(*ip) : "null");
    } else if (name == "broadcast_theme") {
        if (auto light = args.flag("light")) {
            broadcast_theme(app, *light);
            call.resolve("null");
        }
    } else if (name == "get_autostart_status") {
        call.resolve(get_autostart_status());
    } else if (name == "set_autostart_enabled") {
        if (auto enabled = args.flag("enabled")) {
            answer(call, set_autostart_enabled(app, *enabled));
        }
    } else if (name == "open_manual") {
        answer(call, open_manual(app));
    } else if (name == "get_readme") {
        auto text = get_readme(app);
        if (text) {
            call.resolve(json_string(*text));
        } else {
            call.reject(json_string(text.error()));
        }
    } else {
        return false;
    }
    return true;
}

} // namespace velquor
