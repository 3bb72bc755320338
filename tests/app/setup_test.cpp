// setup_app against real servers: the configured port, the one fall-back to 3535, the log
// entries of failures, the running port, the tray.
#include "app/setup.hpp"

#include "app/settings_file.hpp"
#include "core/settings_json.hpp"
#include "http/print_server.hpp"
#include "support/fake_desktop_shell.hpp"
#include "support/loopback_probe.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace velquor::testing {
namespace {

class Setup : public ::testing::Test {
protected:
    void TearDown() override {
        if (auto server = shell->state.server.take()) {
            (*server)->stop();
        }
        EXPECT_EQ(shell.use_count(), 1);
        ASSERT_TRUE(refuses_connections(DEFAULT_PORT)) << "3535 is still served";
    }

    void configure(const Settings& settings) {
        auto path = settings_path();
        ASSERT_TRUE(path);
        ASSERT_TRUE(write_settings_file(*path, settings_to_pretty_json(settings)));
    }

    std::vector<LogEntry> log() {
        const auto entries = shell->state.print_log.get();
        return {entries.begin(), entries.end()};
    }

    std::shared_ptr<FakeDesktopShell> shell = std::make_shared<FakeDesktopShell>();
    ScratchFolder config;
    ScopedEnv config_home{"XDG_CONFIG_HOME", config.path().string()};
};

std::string bind_failure(std::uint16_t port) {
    return "failed to bind port " + std::to_string(port) + ": ";
}

TEST_F(Setup, ConfiguredPortFree) {
    const Settings settings{"Kassa", false, true, free_port()};
    configure(settings);
    ASSERT_TRUE(setup_app(shell));
    EXPECT_EQ(shell->state.settings.get(), settings);
    EXPECT_EQ(shell->state.running_port.get(), settings.port);
    EXPECT_TRUE(status_on(settings.port));
    const auto entries = log();
    ASSERT_EQ(entries.size(), 1u); // the server's own start entry, nothing of setup's
    EXPECT_TRUE(entries[0].ok);
    EXPECT_EQ(entries[0].message,
              "Server running at http://localhost:" + std::to_string(settings.port));
    ASSERT_TRUE(shell->tray);
    EXPECT_EQ(shell->tray->menu.size(), 2u);
}

TEST_F(Setup, TakenPortFallsBackTo3535AndKeepsTheConfiguredOne) {
    PortHolder taken;
    configure(Settings{std::nullopt, false, false, taken.port()});
    ASSERT_TRUE(setup_app(shell));
    EXPECT_EQ(shell->state.running_port.get(), DEFAULT_PORT);
    EXPECT_EQ(shell->state.settings.get().port, taken.port());
    EXPECT_TRUE(status_on(DEFAULT_PORT));
    const auto entries = log();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "Server running at http://localhost:3535");
    EXPECT_FALSE(entries[1].ok);
    EXPECT_EQ(entries[1].printer, "-");
    EXPECT_TRUE(entries[1].message.starts_with(bind_failure(taken.port()))) << entries[1].message;
}

TEST_F(Setup, Taken3535IsTriedOnceAndAMissingFileMeans3535) {
    PortHolder taken(DEFAULT_PORT);
    ASSERT_TRUE(setup_app(shell)); // no settings file: the defaults
    EXPECT_EQ(shell->state.settings.get(), Settings{});
    EXPECT_FALSE(shell->state.running_port.get());
    EXPECT_FALSE(shell->state.server.get());
    const auto entries = log();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].message.starts_with(bind_failure(DEFAULT_PORT)));
    EXPECT_TRUE(shell->tray);
}

TEST_F(Setup, BothPortsTakenLogsTwoFailuresAndStillBuildsTheTray) {
    PortHolder taken;
    {
        PortHolder taken_default(DEFAULT_PORT);
        configure(Settings{std::nullopt, false, false, taken.port()});
        ASSERT_TRUE(setup_app(shell));
    }
    EXPECT_FALSE(shell->state.running_port.get());
    const auto entries = log();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].message.starts_with(bind_failure(DEFAULT_PORT)));
    EXPECT_TRUE(entries[1].message.starts_with(bind_failure(taken.port())));
    EXPECT_TRUE(shell->tray);
}

TEST_F(Setup, TrayFailureEndsSetupWithItsError) {
    shell->tray_error = "no tray host";
    configure(Settings{std::nullopt, false, false, free_port()});
    EXPECT_EQ(setup_app(shell), std::unexpected(std::string("no tray host")));
    EXPECT_TRUE(shell->state.running_port.get()); // the server started before stays
}

} // namespace
} // namespace velquor::testing
