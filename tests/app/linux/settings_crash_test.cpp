// Saves cut short by a killed process, and saves of several threads at once. Processes are
// forked and killed here, so this part of the settings tests is Linux's own.
#include "app/config_home_test_base.hpp"
#include "app/settings_file.hpp"

#include "core/settings_json.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velquor::testing {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public ConfigHomeTest {
protected:
    std::set<std::string> names_in_folder() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
};

// A child process that saves the settings over and over until it is killed.
pid_t start_saving_child(const fs::path& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (unsigned i = 0;; ++i) {
            Settings settings;
            settings.port = static_cast<std::uint16_t>(i);
            (void)write_settings_file(path, settings_to_pretty_json(settings));
        }
    }
    return pid;
}

TEST_F(SettingsFile, SaveRemovesTheTemporaryFilesOfSavesCutShortByACrash) {
    const auto path = settings_path();
    ASSERT_TRUE(path.has_value());
    // Saves killed at random moments, as a crash or a forced end would cut them short.
    std::mt19937 random(7);
    for (int kill = 0; kill < 40; ++kill) {
        const pid_t child = start_saving_child(*path);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 3000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    // Left by a process that has ended, and by an earlier process with this one's id.
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ::waitpid(ended, nullptr, 0);
    const std::string ended_id = std::to_string(ended);
    const std::string own_id = std::to_string(::getpid());
    for (const auto& name :
         {".settings.json.tmp-" + ended_id + "-3", ".settings.json.tmp-" + own_id + "-999999"}) {
        std::ofstream(folder() / name) << "{\"port\":1";
    }
    // Not stale, or not ours: a save under way in a live process, and other names.
    const pid_t live = ::fork();
    if (live == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::set<std::string> kept = {".settings.json.tmp-" + std::to_string(live) + "-0",
                                        ".settings.json.tmp-x",
                                        ".settings.json.tmp-" + ended_id,
                                        "settings.json.tmp-" + ended_id + "-1",
                                        ".other.json.tmp-" + ended_id + "-0",
                                        "notes.txt"};
    for (const auto& name : kept) {
        std::ofstream(folder() / name) << "x";
    }

    Settings saved;
    saved.default_printer = "Receipt";
    ASSERT_TRUE(write_settings_file(*path, settings_to_pretty_json(saved)));
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);
    std::set<std::string> expected = kept;
    expected.insert("settings.json");
    EXPECT_EQ(names_in_folder(), expected);
    EXPECT_EQ(load_settings(), saved);
}

TEST_F(SettingsFile, SavesUnderWayAtOnceAllSucceed) {
    const auto path = settings_path();
    ASSERT_TRUE(path.has_value());
    std::vector<std::thread> savers;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        savers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                Settings settings;
                settings.port = static_cast<std::uint16_t>(1000 * t + i);
                failures += write_settings_file(*path, settings_to_pretty_json(settings)) ? 0 : 1;
            }
        });
    }
    for (auto& saver : savers) {
        saver.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(names_in_folder(), std::set<std::string>{"settings.json"});
    EXPECT_NE(load_settings(), Settings{});
}

} // namespace
} // namespace velquor::testing
