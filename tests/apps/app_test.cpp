// The real executable, offscreen, with a fresh home: what a cashier's start gives.
#include "app/commands.hpp"
#include "core/identity.hpp"
#include "support/child_process.hpp"
#include "support/environment.hpp"
#include "support/fake_desktop_app.hpp"
#include "support/file_contents.hpp"
#include "support/linux/processes.hpp"
#include "support/loopback_probe.hpp"
#include "support/private_cupsd.hpp"
#include "support/privileges.hpp"
#include "support/scratch_folder.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace velquor::testing {
namespace {

using namespace std::chrono_literals;

// Processes whose environment holds the text: the program and the web engine's helpers.
std::size_t processes_with(const std::string& marker) {
    // The marker is this test's config root, so only processes started with this test's
    // environment are counted.
    std::size_t count = 0;
    // Entries of /proc that are not processes have no environ file and also read as empty, so they
    // add nothing.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        // A process that ended since the listing reads as empty.
        const std::string environ = file_contents(entry.path() / "environ").value_or("");
        count += environ.find(marker) != std::string::npos ? 1 : 0;
    }
    return count;
}

// Runs the built executable in a scratch home, offscreen, with CUPS pointed at a socket path that
// nothing serves unless a test swaps in a private cupsd.
class App : public ::testing::Test {
protected:
    std::map<std::string, std::string> environment() const {
        std::map<std::string, std::string> env = {
            {"HOME", (home.path() / "home").string()}, {"XDG_CONFIG_HOME", config_root().string()},
            {"XDG_RUNTIME_DIR", home.path().string()}, {"PATH", "/usr/bin:/bin"},
            {"QT_QPA_PLATFORM", "offscreen"},          {"CUPS_SERVER", cups_server}};
        // As root the program switches the browser's sandbox off itself. Any other user keeps
        // it, and it needs rights that a test machine may not give.
        if (!running_as_superuser()) {
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1";
        }
        return env;
    }
    std::filesystem::path config_root() const { return home.path() / "config"; }
    // Settings written here are read by the program at start; FreshStart checks that the program
    // creates this folder itself.
    std::filesystem::path config_folder() const { return config_root() / "com.velquor.desktop"; }

    void write_settings(const std::string& json) {
        std::filesystem::create_directories(config_folder());
        std::ofstream(config_folder() / "settings.json") << json;
    }

    std::unique_ptr<ChildProcess> start() {
        // The child's output goes to output.txt in the home and is read back by output() for
        // failure messages.
        auto child = std::make_unique<ChildProcess>(VELQUOR_EXECUTABLE, std::vector<std::string>{},
                                                    home.path() / "output.txt", environment());
        EXPECT_TRUE(child->started());
        return child;
    }

    // Waits for GET /status on the port while the program runs.
    std::optional<std::string> wait_for_status(ChildProcess& child, std::uint16_t port) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        // Stops as soon as the child exits, so a crash fails at once instead of waiting the full
        // 60 s.
        while (std::chrono::steady_clock::now() < deadline && child.running()) {
            if (auto body = status_on(port)) {
                return body;
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    void quit(ChildProcess& child) {
        // A termination request rather than a kill, so exit code 0 shows the program shuts down
        // cleanly on it.
        child.request_termination();
        EXPECT_EQ(child.wait_for_exit(20s), 0) << child.output();
    }

    ScratchFolder home;
    std::string cups_server = (home.path() / "no-cups.sock").string();
};

TEST_F(App, FreshStartServesOn3535AndQuitsWithCodeZero) {
    auto child = start();
    const auto status = wait_for_status(*child, DEFAULT_PORT);
    ASSERT_TRUE(status) << child->output();
    const auto json = nlohmann::json::parse(*status);
    EXPECT_EQ(json["version"], "0.3.0");
    EXPECT_TRUE(std::filesystem::is_directory(config_folder()));
    // A first start creates the config folder but writes no settings file.
    EXPECT_FALSE(std::filesystem::exists(config_folder() / "settings.json"));
    const std::string marker = config_root().string();
    const auto until = [&](auto done) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    // More than one match means the program plus at least one web engine helper.
    EXPECT_TRUE(until([&] { return processes_with(marker) > 1; })) << "no web engine helpers";
    quit(*child);
    // After quit the port is free, and within 30 s every marked process, helpers included, has
    // ended.
    EXPECT_TRUE(refuses_connections(DEFAULT_PORT));
    EXPECT_TRUE(until([&] { return processes_with(marker) == 0; }))
        << "helper processes outlived the program";
}

TEST_F(App, ConsoleHoldsNoneOfTheWebEnginesChatterButItsWarnings) {
    auto child = start();
    ASSERT_TRUE(wait_for_status(*child, DEFAULT_PORT)) << child->output();
    // Once the engine's helper processes run, it has said whatever it says at start.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline &&
           processes_with(config_root().string()) < 2) {
        std::this_thread::sleep_for(20ms);
    }
    // The extra second lets any late start-up output reach the output file before it is read.
    std::this_thread::sleep_for(1s);
    quit(*child);
    const std::string output = child->output();
    // These are engine log lines that must not reach the console.
    for (const char* chatter :
         {"qt.webenginecontext", "GL Type", "Init Parameters", "Sandboxing disabled by user."}) {
        EXPECT_EQ(output.find(chatter), std::string::npos) << chatter << " in:\n" << output;
    }
    // Offscreen there is no OpenGL, and the engine's warning about it still comes through.
    EXPECT_NE(output.find("OpenGL context creation failed"), std::string::npos) << output;
}

TEST_F(App, HonoursTheSettingsFileAndPrintsOnTheDefaultPrinter) {
    PrivateCupsd cupsd;
    cupsd.add_capture_queue("Till");
    // cups_server must change before start(), because environment() reads it when the child is
    // launched.
    cups_server = cupsd.server();
    const std::uint16_t port = free_port();
    write_settings(R"({"port":)" + std::to_string(port) + R"(,"default_printer":"Till"})");

    auto child = start();
    ASSERT_TRUE(wait_for_status(*child, port)) << child->output();
    // The configured port was free, so nothing was started on 3535.
    EXPECT_FALSE(status_on(DEFAULT_PORT));

    RawClient client(port);
    // The job holds raw control bytes, so comparing it with the captured job shows the body
    // reaches the queue byte for byte.
    const std::string job = "\x1b@receipt body\n\x1dV\x41\x03";
    client.send("POST /print HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/plain\r\n"
                "Content-Length: " +
                std::to_string(job.size()) + "\r\n\r\n" + job);
    const RawAnswer answer = client.read_answer();
    EXPECT_EQ(answer.status, 200u) << answer.body << child->output();
    // The request names no printer, so the job's arrival on "Till" shows the settings'
    // default_printer was used.
    EXPECT_EQ(cupsd.wait_for_jobs("Till", 1), std::vector<std::string>{job});
    quit(*child);
}

TEST_F(App, TheLaunchAtLoginEntryStartsIt) {
    {
        // XDG_CONFIG_HOME points at this test's config root only while the entry is written, so
        // the entry lands where the launcher below will find it.
        ScopedEnv config_home("XDG_CONFIG_HOME", config_root().string());
        FakeDesktopApp shell;
        shell.executable = std::filesystem::path(VELQUOR_EXECUTABLE);
        ASSERT_TRUE(set_autostart_enabled(shell, true));
    }
    // The desktop's own launcher reads the entry and runs its Exec line, as at login.
    const auto entry = config_root() / "autostart" / "com.velquor.desktop.desktop";
    ASSERT_TRUE(std::filesystem::exists(entry));
    // gio runs the entry's Exec line with the test environment and exits with 0 while the program
    // keeps running.
    ChildProcess launcher("gio", {"launch", entry.string()}, home.path() / "gio.txt",
                          environment());
    ASSERT_EQ(launcher.wait_for_exit(20s), 0) << launcher.output();

    std::optional<std::string> status;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!status && std::chrono::steady_clock::now() < deadline) {
        status = status_on(DEFAULT_PORT);
        std::this_thread::sleep_for(20ms);
    }
    // The program is not a ChildProcess here, so it is found by its executable and marker and
    // ended by process.
    const auto program = find_process(VELQUOR_EXECUTABLE, config_root().string());
    ASSERT_TRUE(program) << "the entry started no program";
    EXPECT_TRUE(status);
    request_termination_of(*program);
    const auto ended_by = std::chrono::steady_clock::now() + 20s;
    while (!has_ended(*program) && std::chrono::steady_clock::now() < ended_by) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(has_ended(*program));
    EXPECT_TRUE(refuses_connections(DEFAULT_PORT));
}

TEST_F(App, FallsBackTo3535WhenItsPortIsTakenAndRunsOnWhenBothAre) {
    PortHolder taken;
    // First run: the configured port is taken, so the program serves on 3535.
    write_settings(R"({"port":)" + std::to_string(taken.port()) + "}");
    {
        auto child = start();
        ASSERT_TRUE(wait_for_status(*child, DEFAULT_PORT)) << child->output();
        quit(*child);
    }
    // 3535 must be free before the test holds it for the second run.
    ASSERT_TRUE(refuses_connections(DEFAULT_PORT));
    PortHolder taken_default(DEFAULT_PORT);
    const std::string marker = config_root().string();
    const auto wait_for_processes = [&](auto enough) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!enough(processes_with(marker)) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        return enough(processes_with(marker));
    };
    // Waits until the first run's helpers are gone, so the count below sees only the second run's
    // processes.
    ASSERT_TRUE(wait_for_processes([](std::size_t n) { return n == 0; })); // the first run's
    auto child = start();
    // The web engine's helpers start once setup has returned, past both failed ports.
    EXPECT_TRUE(wait_for_processes([](std::size_t n) { return n >= 2; }));
    EXPECT_TRUE(child->running()) << child->output();
    quit(*child);
}

} // namespace
} // namespace velquor::testing
