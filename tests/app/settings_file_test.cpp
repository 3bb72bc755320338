#include "app/settings_file.hpp"

#include "core/settings_json.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velquor {
namespace {

namespace fs = std::filesystem;

// Each test gets its own configuration root through XDG_CONFIG_HOME.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velquor-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    fs::path folder() const { return root_ / "com.velquor.desktop"; }

    void write_file(const std::string& text) {
        fs::create_directories(folder());
        std::ofstream(folder() / "settings.json", std::ios::binary) << text;
    }

    static std::string read_file(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::set<std::string> names_in_folder() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    std::size_t entries_in_folder() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder()), fs::directory_iterator()));
    }

    fs::path root_;
};

TEST_F(SettingsFile, FirstStartCreatesTheFolderButNoFile) {
    EXPECT_EQ(load_settings(), Settings{});
    EXPECT_TRUE(fs::is_directory(folder()));
    EXPECT_FALSE(fs::exists(folder() / "settings.json"));
    EXPECT_EQ(settings_path(), folder() / "settings.json");
}

TEST_F(SettingsFile, LoadTakesARecordWholeOrNotAtAll) {
    Settings custom;
    custom.default_printer = "POS";
    custom.port = 8080;
    const std::vector<std::pair<std::string, Settings>> cases = {
        {R"({"default_printer":"POS","port":8080,"other":[1]})", custom},
        {R"({"default_printer":"POS","port":70000})", Settings{}},
        {R"({"default_printer":"POS","port":8080}x)", Settings{}},
        {"{\"default_printer\":\"P\xff\"}", Settings{}},
        {"", Settings{}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        write_file(text);
        EXPECT_EQ(load_settings(), expected);
        EXPECT_EQ(read_file(folder() / "settings.json"), text) << "the file is left as it was";
    }
}

TEST_F(SettingsFile, UnusableFileOrFolderGivesDefaults) {
    fs::create_directories(folder() / "settings.json");
    EXPECT_EQ(load_settings(), Settings{});
}

TEST_F(SettingsFile, PathErrors) {
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    const char* home = std::getenv("HOME");
    const std::string saved_home = home ? home : "";
    ::unsetenv("HOME");
    const auto unresolved = settings_path();
    if (!saved_home.empty()) {
        ::setenv("HOME", saved_home.c_str(), 1);
    }
    ASSERT_FALSE(unresolved.has_value());
    EXPECT_TRUE(unresolved.error().starts_with("failed to resolve config directory: "))
        << unresolved.error();

    ::setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    std::ofstream(folder()) << "a file where the folder belongs";
    const auto uncreated = settings_path();
    ASSERT_FALSE(uncreated.has_value());
    EXPECT_EQ(uncreated.error(),
              "failed to create config directory: Not a directory (os error 20)");
    EXPECT_EQ(load_settings(), Settings{});
}

TEST_F(SettingsFile, WriteReplacesTheWholeContent) {
    const auto path = settings_path();
    ASSERT_TRUE(path.has_value());
    write_file(std::string(500, 'x'));
    const std::string text = settings_to_pretty_json(Settings{});
    ASSERT_TRUE(write_settings_file(*path, text).has_value());
    EXPECT_EQ(read_file(*path), text);
    EXPECT_EQ(load_settings(), Settings{});
    EXPECT_EQ(entries_in_folder(), 1u);
}

TEST_F(SettingsFile, FailedWriteKeepsTheOldFileAndLeavesNothingBehind) {
    const auto path = settings_path();
    ASSERT_TRUE(path.has_value());
    const std::string old_text = R"({"port":9000})";
    write_file(old_text);

    // A write that runs out of room half-way: the file size limit stops it after 16 bytes.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto too_large = write_settings_file(*path, settings_to_pretty_json(Settings{}));
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error(), "failed to save settings: File too large (os error 27)");
    EXPECT_EQ(read_file(*path), old_text);
    EXPECT_EQ(entries_in_folder(), 1u);

    // The target cannot be replaced: a folder stands at its name.
    const fs::path blocked = folder() / "blocked";
    fs::create_directories(blocked / "inside");
    const auto refused = write_settings_file(blocked, "{}");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "failed to save settings: Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_EQ(entries_in_folder(), 2u);

    // The folder is gone.
    const auto missing = write_settings_file(root_ / "missing" / "settings.json", "{}");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "failed to save settings: No such file or directory (os error 2)");

    // A read-only folder, where permissions bind this user.
    if (::geteuid() != 0) {
        fs::permissions(folder(), fs::perms::owner_write, fs::perm_options::remove);
        const auto read_only = write_settings_file(*path, "{}");
        fs::permissions(folder(), fs::perms::owner_write, fs::perm_options::add);
        ASSERT_FALSE(read_only.has_value());
        EXPECT_EQ(read_only.error(), "failed to save settings: Permission denied (os error 13)");
        EXPECT_EQ(read_file(*path), old_text);
    }
}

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
} // namespace velquor
