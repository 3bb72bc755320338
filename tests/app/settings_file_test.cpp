#include "app/config_home_test_base.hpp"
#include "app/settings_file.hpp"

#include "core/settings_json.hpp"
#include "support/config_root.hpp"
#include "support/environment.hpp"
#include "support/file_contents.hpp"
#include "support/file_size_limit.hpp"
#include "support/privileges.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>

namespace velquor::testing {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public ConfigHomeTest {
protected:
    void write_file(const std::string& text) {
        fs::create_directories(folder());
        std::ofstream(folder() / "settings.json", std::ios::binary) << text;
    }

    std::size_t entries_in_folder() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder()), fs::directory_iterator()));
    }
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
        // As Notepad saves it: a byte-order mark first, CR LF line ends.
        {"\xef\xbb\xbf{\r\n  \"default_printer\": \"POS\",\r\n  \"port\": 8080\r\n}\r\n", custom},
        {R"({"default_printer":"POS","port":70000})", Settings{}},
        {R"({"default_printer":"POS","port":8080}x)", Settings{}},
        {"{\"default_printer\":\"P\xff\"}", Settings{}},
        {"", Settings{}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        write_file(text);
        EXPECT_EQ(load_settings(), expected);
        EXPECT_EQ(file_contents(folder() / "settings.json"), text) << "the file is left as it was";
    }
}

TEST_F(SettingsFile, UnusableFileOrFolderGivesDefaults) {
    fs::create_directories(folder() / "settings.json");
    EXPECT_EQ(load_settings(), Settings{});
}

TEST_F(SettingsFile, ReadTellsAMissingFileFromADamagedOne) {
    const SettingsFileRead missing = read_settings_file();
    EXPECT_EQ(missing.path, folder() / "settings.json");
    EXPECT_EQ(missing.damage, std::nullopt);

    const std::string record = R"({"port":8080})";
    Settings port_8080;
    port_8080.port = 8080;
    const std::vector<std::tuple<std::string, Settings, std::optional<std::string>>> cases = {
        {record + std::string(SETTINGS_FILE_LIMIT - record.size(), ' '), port_8080, std::nullopt},
        {record + std::string(SETTINGS_FILE_LIMIT - record.size() + 1, ' '), Settings{},
         "the file is larger than 1048576 bytes"},
        {R"({"port":true})", Settings{},
         "invalid type: boolean `true`, expected u16 at line 1 column 12"},
    };
    for (const auto& [text, settings, damage] : cases) {
        SCOPED_TRACE(text.size());
        write_file(text);
        const SettingsFileRead read = read_settings_file();
        EXPECT_EQ(read.settings, settings);
        EXPECT_EQ(read.damage, damage);
        EXPECT_EQ(file_contents(folder() / "settings.json"), text)
            << "reading never changes the file";
    }

    fs::remove(folder() / "settings.json");
    fs::create_directories(folder() / "settings.json");
    EXPECT_EQ(read_settings_file().damage, "it is not a regular file");
}

TEST_F(SettingsFile, PathErrors) {
    std::expected<fs::path, std::string> unresolved;
    {
#ifdef _WIN32
        // The shell resolves no roaming folder that does not exist.
        ScopedConfigRoot missing(root_ / "missing");
#else
        ScopedEnv relative("XDG_CONFIG_HOME", "relative");
        ScopedEnv no_home("HOME", std::nullopt);
#endif
        unresolved = settings_path();
    }
    ASSERT_FALSE(unresolved.has_value());
    EXPECT_TRUE(unresolved.error().starts_with("failed to resolve config directory: "))
        << unresolved.error();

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
    EXPECT_EQ(file_contents(*path), text);
    EXPECT_EQ(load_settings(), Settings{});
    EXPECT_EQ(entries_in_folder(), 1u);
}

TEST_F(SettingsFile, FailedWriteKeepsTheOldFileAndLeavesNothingBehind) {
    const auto path = settings_path();
    ASSERT_TRUE(path.has_value());
    const std::string old_text = R"({"port":9000})";
    write_file(old_text);

#ifdef _WIN32
    // Another program holds the file open without letting it be replaced (as backup tools and
    // some editors do).
    std::expected<void, std::string> held;
    {
        std::ifstream holder(*path, std::ios::binary);
        ASSERT_TRUE(holder);
        held = write_settings_file(*path, settings_to_pretty_json(Settings{}));
    }
    ASSERT_FALSE(held.has_value());
    EXPECT_TRUE(held.error().starts_with("failed to save settings: ")) << held.error();
    EXPECT_EQ(file_contents(*path), old_text);
    EXPECT_EQ(entries_in_folder(), 1u);
#else
    // A write that runs out of room half-way: the file size limit stops it after 16 bytes.
    std::expected<void, std::string> too_large;
    {
        const FileSizeLimit small(16);
        ASSERT_TRUE(small.applied());
        too_large = write_settings_file(*path, settings_to_pretty_json(Settings{}));
    }
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error(), "failed to save settings: File too large (os error 27)");
    EXPECT_EQ(file_contents(*path), old_text);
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
    if (!running_as_superuser()) {
        fs::permissions(folder(), fs::perms::owner_write, fs::perm_options::remove);
        const auto read_only = write_settings_file(*path, "{}");
        fs::permissions(folder(), fs::perms::owner_write, fs::perm_options::add);
        ASSERT_FALSE(read_only.has_value());
        EXPECT_EQ(read_only.error(), "failed to save settings: Permission denied (os error 13)");
        EXPECT_EQ(file_contents(*path), old_text);
    }
#endif
}

} // namespace
} // namespace velquor::testing
