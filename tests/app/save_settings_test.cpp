// save_settings against real print servers on loopback ports: the restart order, and that every
// failure leaves servers, port and settings exactly as they were.
#include "app/commands.hpp"

#include "core/settings_json.hpp"
#include "http/start_server.hpp"
#include "support/config_root.hpp"
#include "support/fake_desktop_app.hpp"
#include "support/file_contents.hpp"
#include "support/loopback_probe.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace velquor::testing {
namespace {

class SaveSettings : public ::testing::Test {
protected:
    void SetUp() override {
        old_port = free_port();
        auto server = start_server(shell, old_port, false);
        ASSERT_TRUE(server) << server.error();
        state().server.set(std::move(*server));
        state().running_port.set(old_port);
        state().settings.set(Settings{"Kassa", false, false, old_port});
    }

    void TearDown() override {
        if (auto server = state().server.take()) {
            (*server)->stop();
        }
        // A server that a save replaced stops on its own: its request thread lets go of the
        // shell once its loop has ended.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (shell.use_count() > 1 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(shell.use_count(), 1);
    }

    AppState& state() { return shell->state; }
    std::filesystem::path file() const {
        return config.path() / "com.velquor.desktop" / "settings.json";
    }
    std::optional<std::string> file_text() const { return file_contents(file()); }

    // Nothing of the failed save shows: same server, port, settings; the old port answers.
    void expect_unchanged(const ServerHandle& server, std::uint16_t tried_port) {
        EXPECT_EQ(state().server.get(), server);
        EXPECT_EQ(state().running_port.get(), old_port);
        EXPECT_EQ(state().settings.get(), (Settings{"Kassa", false, false, old_port}));
        EXPECT_TRUE(status_on(old_port));
        EXPECT_TRUE(refuses_connections(tried_port));
        // The log and the pages never heard of the server that was stopped again.
        EXPECT_EQ(log_messages(), std::vector<std::string>{running_at(old_port)});
        EXPECT_EQ(shell->events().size(), 1u);
    }

    std::vector<std::string> log_messages() {
        std::vector<std::string> messages;
        for (const LogEntry& entry : state().print_log.get()) {
            messages.push_back(entry.message);
        }
        return messages;
    }

    static std::string running_at(std::uint16_t port) {
        return "Server running at http://localhost:" + std::to_string(port);
    }

    std::shared_ptr<FakeDesktopApp> shell = std::make_shared<FakeDesktopApp>();
    ScratchFolder config;
    ScopedConfigRoot config_root{config.path()};
    std::uint16_t old_port = 0;
};

TEST_F(SaveSettings, ThemeOrPrinterAloneRewritesTheFileWithoutARestart) {
    const ServerHandle server = *state().server.get();
    const Settings next{std::nullopt, false, true, old_port};
    ASSERT_TRUE(save_settings(shell, state(), next));
    EXPECT_EQ(state().server.get(), server);
    EXPECT_EQ(state().running_port.get(), old_port);
    EXPECT_EQ(state().settings.get(), next);
    EXPECT_EQ(file_text(), settings_to_pretty_json(next));

    ASSERT_TRUE(save_settings(shell, state(), next)); // nothing changed: written all the same
    EXPECT_EQ(file_text(), settings_to_pretty_json(next));
    EXPECT_EQ(state().server.get(), server);
}

TEST_F(SaveSettings, NewPortStartsTheNewServerAndStopsTheOld) {
    const PrintServer* old_server = state().server.get()->get(); // no copy: it would keep it open
    const std::uint16_t new_port = free_port();
    const Settings next{"Kassa", false, false, new_port};
    ASSERT_TRUE(save_settings(shell, state(), next));
    EXPECT_NE(state().server.get()->get(), old_server);
    EXPECT_EQ(state().running_port.get(), new_port);
    EXPECT_EQ(state().settings.get(), next);
    EXPECT_EQ(file_text(), settings_to_pretty_json(next));
    EXPECT_TRUE(status_on(new_port));
    EXPECT_TRUE(refuses_connections(old_port));
    EXPECT_EQ(log_messages(),
              (std::vector<std::string>{running_at(new_port), running_at(old_port)}));
    EXPECT_EQ(nlohmann::json::parse(get_server_info(state())),
              nlohmann::json::parse(R"({"configured_port":)" + std::to_string(new_port) +
                                    R"(,"port":)" + std::to_string(new_port) +
                                    R"(,"version":"0.3.0"})"));
}

TEST_F(SaveSettings, PortTakenByAnotherProgramChangesNothing) {
    const ServerHandle server = *state().server.get();
    PortHolder other;
    const auto saved = save_settings(shell, state(), Settings{"Kassa", false, false, other.port()});
    ASSERT_FALSE(saved);
    EXPECT_TRUE(
        saved.error().starts_with("failed to bind port " + std::to_string(other.port()) + ": "))
        << saved.error();
    EXPECT_FALSE(file_text());
    EXPECT_EQ(state().server.get(), server);
    EXPECT_EQ(state().settings.get(), (Settings{"Kassa", false, false, old_port}));
    EXPECT_TRUE(status_on(old_port));
}

TEST_F(SaveSettings, UnusableSettingsFolderStopsTheNewServer) {
    const ServerHandle server = *state().server.get();
    std::ofstream(config.path() / "not-a-folder") << "x";
    ScopedConfigRoot broken{config.path() / "not-a-folder"};
    const std::uint16_t new_port = free_port();
    const auto saved = save_settings(shell, state(), Settings{"Kassa", false, false, new_port});
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("failed to create config directory: ")) << saved.error();
    expect_unchanged(server, new_port);
}

TEST_F(SaveSettings, FailedWriteStopsTheNewServerAndKeepsTheOldFile) {
    const ServerHandle server = *state().server.get();
    // settings.json is a folder with something in it: it cannot be replaced.
    std::filesystem::create_directories(file() / "inside");
    const std::uint16_t new_port = free_port();
    const auto saved = save_settings(shell, state(), Settings{"Kassa", false, false, new_port});
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("failed to save settings: ")) << saved.error();
    expect_unchanged(server, new_port);
    EXPECT_TRUE(std::filesystem::exists(file() / "inside"));
}

TEST_F(SaveSettings, SavingThePortOfTheFallbackServerFailsToBindAndChangesNothing) {
    // As after a start-up whose configured port was taken: the server runs on another port.
    const std::uint16_t configured = free_port();
    state().settings.set(Settings{"Kassa", false, false, configured});
    const ServerHandle server = *state().server.get();
    const auto saved = save_settings(shell, state(), Settings{"Kassa", false, false, old_port});
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().starts_with("failed to bind port " + std::to_string(old_port)));
    EXPECT_EQ(state().server.get(), server);
    EXPECT_EQ(state().settings.get().port, configured);
    EXPECT_EQ(state().running_port.get(), old_port);
    EXPECT_TRUE(status_on(old_port));
}

TEST_F(SaveSettings, NetworkAccessAloneRebindsTheSamePortOrChangesNothing) {
    const PrintServer* old_server = state().server.get()->get();
    const Settings next{"Kassa", true, false, old_port};
    const auto saved = save_settings(shell, state(), next);
    if (saved) {
        EXPECT_NE(state().server.get()->get(), old_server);
        EXPECT_EQ(state().settings.get(), next);
        EXPECT_EQ(state().running_port.get(), old_port);
        EXPECT_EQ(file_text(), settings_to_pretty_json(next));
    } else {
        // The system refuses the second listener on the port while the first one listens.
        EXPECT_TRUE(saved.error().starts_with("failed to bind port " + std::to_string(old_port)));
        EXPECT_EQ(state().server.get()->get(), old_server);
        EXPECT_EQ(state().settings.get(), (Settings{"Kassa", false, false, old_port}));
        EXPECT_FALSE(file_text());
    }
    EXPECT_TRUE(status_on(old_port));
}

TEST_F(SaveSettings, WithoutAServerOnlyAChangeStartsOne) {
    if (auto server = state().server.take()) {
        (*server)->unblock();
    }
    state().running_port.set(std::nullopt);
    ASSERT_TRUE(refuses_connections(old_port));

    ASSERT_TRUE(save_settings(shell, state(), Settings{"Kassa", false, true, old_port}));
    EXPECT_FALSE(state().server.get());
    EXPECT_FALSE(state().running_port.get());

    const std::uint16_t new_port = free_port();
    ASSERT_TRUE(save_settings(shell, state(), Settings{"Kassa", false, true, new_port}));
    EXPECT_TRUE(state().server.get());
    EXPECT_EQ(state().running_port.get(), new_port);
    EXPECT_TRUE(status_on(new_port));
}

} // namespace
} // namespace velquor::testing
