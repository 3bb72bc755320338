// setup_app against real servers: the configured port, the one fall-back to 3535, the log
// entries of failures, the running port, the tray.
#include "app/setup.hpp"

#include "app/commands.hpp"
#include "app/settings_file.hpp"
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

class Setup : public ::testing::Test {
protected:
    // Each test gets a fresh FakeDesktopApp and a scratch folder that serves as the config root,
    // and TearDown stops whatever server setup left running.
    void TearDown() override { shut_down(); }

    // Stops the server setup started and waits until every thread has let go of the shell.
    void shut_down() {
        // take() removes the server from the shell's state so nothing there still refers to it;
        // the stop runs only if setup started one, which it does not when every port was taken.
        if (auto server = shell->state.server.take()) {
            (*server)->stop();
        }
        // A count of 1 means only the fixture still holds the shell, so a copy kept by a server
        // thread or handler after the stop fails here.
        EXPECT_EQ(shell.use_count(), 1);
        // Several tests fall back to 3535, so this confirms it is free again before the next test
        // expects to bind it.
        ASSERT_TRUE(refuses_connections(DEFAULT_PORT)) << "3535 is still served";
    }

    // Writes the settings as pretty JSON to the path settings_path gives while the fixture's
    // scratch config root is in force.
    void configure(const Settings& settings) {
        auto path = settings_path();
        ASSERT_TRUE(path);
        ASSERT_TRUE(write_settings_file(*path, settings_to_pretty_json(settings)));
    }

    // Copies the print log into a vector so tests can index entries and check their count.
    std::vector<LogEntry> log() {
        const auto entries = shell->state.print_log.get();
        return {entries.begin(), entries.end()};
    }

    std::shared_ptr<FakeDesktopApp> shell = std::make_shared<FakeDesktopApp>();
    ScratchFolder config;
    // Members are built in declaration order and destroyed in reverse, so the config root is set
    // after the folder exists and is undone before the folder is removed.
    ScopedConfigRoot config_root{config.path()};
};

// Only this prefix is fixed, because the text after ": " is the system's bind error, so tests
// compare with starts_with.
std::string bind_failure(std::uint16_t port) {
    return "failed to bind port " + std::to_string(port) + ": ";
}

// A free configured port means the settings are kept as read, /status answers on that port, and
// the tray is built with its two items.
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
    // PortHolder keeps the configured port bound so the first bind fails, and the stored settings
    // still name that port after the fallback.
    PortHolder taken;
    configure(Settings{std::nullopt, false, false, taken.port()});
    ASSERT_TRUE(setup_app(shell));
    EXPECT_EQ(shell->state.running_port.get(), DEFAULT_PORT);
    EXPECT_EQ(shell->state.settings.get().port, taken.port());
    EXPECT_TRUE(status_on(DEFAULT_PORT));
    const auto entries = log();
    // The start entry on 3535 comes first and the failed configured port second.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "Server running at http://localhost:3535");
    EXPECT_FALSE(entries[1].ok);
    EXPECT_EQ(entries[1].printer, "-");
    EXPECT_TRUE(entries[1].message.starts_with(bind_failure(taken.port()))) << entries[1].message;
}

// Without a settings file the port is already 3535, so one failure is logged and no second bind is
// tried; setup still succeeds with no server and a tray.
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
        // The inner scope frees 3535 as soon as setup returns, so shut_down's check on 3535 passes
        // in TearDown.
        PortHolder taken_default(DEFAULT_PORT);
        configure(Settings{std::nullopt, false, false, taken.port()});
        ASSERT_TRUE(setup_app(shell));
    }
    EXPECT_FALSE(shell->state.running_port.get());
    const auto entries = log();
    ASSERT_EQ(entries.size(), 2u);
    // The 3535 failure is logged before the configured port's failure.
    EXPECT_TRUE(entries[0].message.starts_with(bind_failure(DEFAULT_PORT)));
    EXPECT_TRUE(entries[1].message.starts_with(bind_failure(taken.port())));
    EXPECT_TRUE(shell->tray);
}

TEST_F(Setup, ABrowserWithoutItsSandboxIsSaidOnceBeforeTheServerStarts) {
    // With sandbox_off set, the log holds the server's start entry first and then a single ok note
    // with "-" as printer.
    shell->sandbox_off = true;
    configure(Settings{std::nullopt, false, false, free_port()});
    ASSERT_TRUE(setup_app(shell));
    const auto entries = log();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].message.starts_with("Server running at ")) << entries[0].message;
    // The expected entry takes the actual entry's own time, so the comparison ignores when it was
    // written.
    EXPECT_EQ(entries[1], (LogEntry{entries[1].time, true, "-",
                                    "Running as root: the embedded browser runs with its sandbox "
                                    "switched off (it shows only Velquor's own pages)"}));
}

TEST_F(Setup, TrayFailureEndsSetupWithItsError) {
    shell->tray_error = "no tray host";
    configure(Settings{std::nullopt, false, false, free_port()});
    // The tray's error becomes setup_app's result, while the server started earlier keeps running
    // until TearDown stops it.
    EXPECT_EQ(setup_app(shell), std::unexpected(std::string("no tray host")));
    EXPECT_TRUE(shell->state.running_port.get()); // the server started before stays
}

TEST_F(Setup, DamagedFileIsKeptAsideAndReportedBeforeAnythingCanSaveOverIt) {
    // Valid JSON of 13 bytes followed by SETTINGS_FILE_LIMIT spaces, so the file is 13 bytes over
    // the limit even though its start parses.
    const std::string oversized = R"({"port":8080})" + std::string(SETTINGS_FILE_LIMIT, ' ');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"truncated", R"({"default_printer":"Till","port":81)"},
        {"wrong type", R"({"default_printer":"Till","port":"8080"})"},
        {"over 1 MiB", oversized},
    };
    const auto path = settings_path();
    ASSERT_TRUE(path);
    // The damaged file is expected to be moved to this name beside settings.json.
    const std::filesystem::path copy = path->string() + ".damaged";
    for (const auto& [label, text] : cases) {
        SCOPED_TRACE(label);
        // Each case starts with the first copy name free, so the previous case's copy does not
        // push this one to -2.
        std::filesystem::remove(copy);
        std::ofstream(*path, std::ios::binary) << text;
        // The oversized case expects the size message; the others expect whatever
        // settings_from_text reports for the same text, so the test follows the parser's wording.
        const std::string damage = text.size() > SETTINGS_FILE_LIMIT
                                       ? "the file is larger than 1048576 bytes"
                                       : settings_from_text(text).error();

        ASSERT_TRUE(setup_app(shell));
        EXPECT_EQ(shell->state.settings.get(), Settings{});
        EXPECT_EQ(shell->state.running_port.get(), DEFAULT_PORT);
        // No file is left at the original path, which shows the file was moved rather than copied.
        EXPECT_FALSE(std::filesystem::exists(*path));
        EXPECT_EQ(file_contents(copy), text);
        const auto entries = log();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_FALSE(entries[1].ok);
        EXPECT_EQ(entries[1].printer, "-");
        EXPECT_EQ(entries[1].message, "Settings could not be read (" + damage +
                                          "); using the default settings. The unreadable file "
                                          "was kept as " +
                                          copy.string());

        const Settings chosen{"Till", false, false, DEFAULT_PORT};
        // Saving after a damage writes a fresh file at the original path and leaves the kept copy
        // untouched.
        ASSERT_TRUE(save_settings(shell, shell->state, chosen));
        EXPECT_EQ(file_contents(*path), settings_to_pretty_json(chosen));
        EXPECT_EQ(file_contents(copy), text);
        // Frees 3535 and starts over with a new shell, because the next setup would otherwise find
        // the port still served.
        shut_down();
        shell = std::make_shared<FakeDesktopApp>();
    }

    // A second damaged file takes a new name; the first copy stays as it was.
    std::ofstream(*path, std::ios::binary) << "{";
    ASSERT_TRUE(setup_app(shell));
    EXPECT_EQ(file_contents(copy), oversized);
    EXPECT_EQ(file_contents(path->string() + ".damaged-2"), "{");
    EXPECT_TRUE(log()[1].message.ends_with("kept as " + path->string() + ".damaged-2"));
}

TEST_F(Setup, DamagedFileWithEveryCopyNameTakenStaysAndTheRowSaysSo) {
    const auto path = settings_path();
    ASSERT_TRUE(path);
    std::ofstream(*path, std::ios::binary) << "[]";
    // The names tried are .damaged and then .damaged-2 up to .damaged-1000, so writing all 1000
    // leaves no free name.
    const std::string base = path->string() + ".damaged";
    std::ofstream(base) << "copy 1";
    for (int copy = 2; copy <= 1000; ++copy) {
        std::ofstream(base + "-" + std::to_string(copy)) << "copy " << copy;
    }
    ASSERT_TRUE(setup_app(shell));
    EXPECT_EQ(log()[1].message,
              "Settings could not be read (" + settings_from_text("[]").error() +
                  "); using the default settings. The unreadable file could not be moved aside "
                  "(every name up to settings.json.damaged-1000 is taken), so saving settings "
                  "will replace it");
    // With no free name the damaged file stays in place, and none of the existing copies is
    // overwritten.
    EXPECT_EQ(file_contents(*path), "[]");
    EXPECT_EQ(file_contents(base), "copy 1");
    EXPECT_EQ(file_contents(base + "-1000"), "copy 1000");
}

} // namespace
} // namespace velquor::testing
