// Fuzzes the page commands' dispatch and argument reading: the input is a command name, a line
// feed, and the JSON text of its arguments (text that is no JSON arrives as a string). Every
// command runs for real against a fake shell, with the configuration in a scratch folder and
// CUPS pointed at a socket that does not exist; port names are never printed to, and a save
// never restarts the server. No crash; a known name is answered exactly once and an unknown one
// not at all; every answer is JSON; a save that succeeds is what is stored and on disk.
#include "app/commands.hpp"
#include "app/settings_file.hpp"
#include "core/settings_json.hpp"
#include "fuzz/fuzz_check.hpp"
#include "printer/port_name.hpp"
#include "support/config_root.hpp"
#include "support/environment.hpp"
#include "support/fake_desktop_app.hpp"
#include "support/file_contents.hpp"
#include "support/scratch_folder.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using velquor::fuzz::check;

constexpr std::array<std::string_view, 12> COMMANDS{
    "get_settings",          "save_settings",   "get_logs",
    "get_server_info",       "get_printers",    "test_print",
    "get_local_ip",          "broadcast_theme", "get_autostart_status",
    "set_autostart_enabled", "open_manual",     "get_readme"};

struct Scratch {
    velquor::testing::ScratchFolder folder;
    velquor::testing::ScopedConfigRoot config{folder.path()};
    velquor::testing::ScopedEnv home{"HOME", folder.path().string()};
    velquor::testing::ScopedEnv cups{"CUPS_SERVER", (folder.path() / "no-cups.sock").string()};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Scratch scratch;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t line_end = std::min(input.find('\n'), input.size());
    const std::string name(input.substr(0, line_end));
    const std::string_view args_text = input.substr(std::min(line_end + 1, input.size()));
    nlohmann::json args = nlohmann::json::parse(args_text, nullptr, false);
    if (args.is_discarded()) {
        args = std::string(args_text);
    }

    auto shell = std::make_shared<velquor::testing::FakeDesktopApp>();
    std::optional<velquor::Settings> saving;
    if (name == "test_print" && args.is_object() && args.contains("printerName") &&
        args["printerName"].is_string() &&
        velquor::is_port_name(args["printerName"].get<std::string>())) {
        return 0; // the machine's own serial and parallel ports are never written to
    }
    if (name == "save_settings" && args.is_object() && args.contains("settings")) {
        if (auto next = velquor::settings_from_json(args["settings"])) {
            saving = *next;
            // Already listening there as far as the command can tell: nothing is bound.
            shell->state.settings.with([&](velquor::Settings& s) {
                s.port = next->port;
                s.network_access = next->network_access;
            });
        }
    }

    int answers = 0;
    bool rejected = false;
    std::string answer;
    velquor::CommandCall call{name, args, shell,
                              [&](std::string json) {
                                  ++answers;
                                  answer = std::move(json);
                              },
                              [&](std::string json) {
                                  ++answers;
                                  rejected = true;
                                  answer = std::move(json);
                              }};
    const bool handled = velquor::dispatch_command(call);
    const bool known = std::ranges::find(COMMANDS, name) != COMMANDS.end();
    check(handled == known, "exactly the twelve names are handled");
    check(answers == (known ? 1 : 0), "a handled call is answered once, another never");
    if (!known) {
        return 0;
    }
    const auto value = nlohmann::json::parse(answer, nullptr, false);
    check(!value.is_discarded(), "every answer is JSON");
    check(!rejected || value.is_string(), "a rejection is a text");
    if (rejected && value.get<std::string>().starts_with("command ")) {
        check(value.get<std::string>().starts_with("command " + name + ": argument "),
              "an argument error names the command and the argument");
    }
    if (name == "save_settings" && !rejected) {
        check(saving.has_value(), "a save only of settings that read");
        check(shell->state.settings.get() == *saving, "the saved settings are stored");
        const auto path = velquor::settings_path();
        check(path && velquor::testing::file_contents(*path) ==
                          velquor::settings_to_pretty_json(*saving),
              "the saved settings are on disk");
    }
    if (name == "get_settings") {
        const auto read = velquor::settings_from_text(answer);
        check(read && *read == shell->state.settings.get(), "get_settings gives the settings");
    }
    return 0;
}
