// velquor-serve: the print service without the desktop, for tests and load runs. The same
// server, routes and printing as the desktop program; the print log goes to standard output,
// one JSON entry per line.
#include "core/app_state.hpp"
#include "core/shell_handle.hpp"
#include "http/start_server.hpp"
#include "platform/open_files.hpp"
#include "platform/termination.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace velquor;

// What the server reaches of its host in a program without windows: the state, and the events
// written to standard output.
class ConsoleShellHandle : public ShellHandle {
public:
    AppState* app_state() override { return &state_; }

    bool emit_event(std::string_view event, std::string_view json_payload) override {
        std::lock_guard lock(mutex_);
        std::printf("%.*s %.*s\n", static_cast<int>(event.size()), event.data(),
                    static_cast<int>(json_payload.size()), json_payload.data());
        std::fflush(stdout);
        return true;
    }

private:
    AppState state_;
    std::mutex mutex_;
};

int usage() {
    std::fputs("usage: velquor-serve [--port N] [--default-printer NAME] [--network-access]\n",
               stderr);
    return 2;
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return port;
}

} // namespace

int main(int argc, char** argv) {
    platform::raise_open_file_limit(); // every connection is an open file
    std::uint16_t port = DEFAULT_PORT;
    bool network_access = false;
    std::optional<std::string> default_printer;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--network-access") {
            network_access = true;
        } else if (arg == "--port" && i + 1 < argc) {
            const auto parsed = parse_port(argv[++i]);
            if (!parsed) {
                return usage();
            }
            port = *parsed;
        } else if (arg == "--default-printer" && i + 1 < argc) {
            default_printer = argv[++i];
        } else {
            return usage();
        }
    }

    // Taken before the server's threads start; the program ends below, once the request came.
    static std::promise<void> stop; // outlives main: the request may come at any time
    if (auto taken = platform::on_termination_request([] { stop.set_value(); }); !taken) {
        std::fprintf(stderr, "velquor-serve: %s\n", taken.error().c_str());
        return 1;
    }

    auto shell = std::make_shared<ConsoleShellHandle>();
    shell->app_state()->settings.with([&](Settings& s) {
        s.default_printer = default_printer;
        s.network_access = network_access;
        s.port = port;
    });
    auto server = start_server(shell, port, network_access);
    if (!server) {
        std::fprintf(stderr, "velquor-serve: %s\n", server.error().c_str());
        return 1;
    }
    stop.get_future().wait();
    std::fflush(stdout);
    std::_Exit(0);
}
