// Launch at login as an XDG autostart entry.
#include "app/autostart.hpp"

#include "app/commands.hpp"
#include "support/fake_desktop_shell.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace velquor::testing {
namespace {

const std::string enabled_status = R"({"enabled":true,"requiresApproval":false,"supported":true})";
const std::string disabled_status =
    R"({"enabled":false,"requiresApproval":false,"supported":true})";

class Autostart : public ::testing::Test {
protected:
    std::filesystem::path entry() const {
        return scratch.path() / "autostart" / "com.velquor.desktop.desktop";
    }
    std::string entry_text() const {
        std::ifstream in(entry(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    ScratchFolder scratch;
    ScopedEnv config_home{"XDG_CONFIG_HOME", scratch.path().string()};
    FakeDesktopShell shell;
};

TEST_F(Autostart, EnableWritesAnEntryThatStartsThisExecutable) {
    EXPECT_EQ(get_autostart_status(), disabled_status);
    shell.executable = std::filesystem::path("/opt/my tills/velquor");
    EXPECT_EQ(set_autostart_enabled(shell, true), enabled_status);
    EXPECT_EQ(get_autostart_status(), enabled_status);
    const std::string text = entry_text();
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\nName=Velquor\n")) << text;
    EXPECT_NE(text.find("\nExec=\"/opt/my tills/velquor\"\n"), std::string::npos) << text;

    EXPECT_EQ(set_autostart_enabled(shell, true), enabled_status); // again: written again
    EXPECT_EQ(entry_text(), text);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry().parent_path()), {}), 1);
}

TEST_F(Autostart, DisableRemovesTheEntryAndAMissingOneIsNoError) {
    std::filesystem::create_directories(entry().parent_path());
    std::ofstream(entry()) << "left by another copy";
    EXPECT_EQ(get_autostart_status(), enabled_status); // any entry of ours counts
    EXPECT_EQ(set_autostart_enabled(shell, false), disabled_status);
    EXPECT_FALSE(std::filesystem::exists(entry()));
    EXPECT_EQ(set_autostart_enabled(shell, false), disabled_status);
}

TEST_F(Autostart, Failures) {
    shell.executable = std::unexpected(std::string("No such file or directory (os error 2)"));
    EXPECT_EQ(set_autostart_enabled(shell, true),
              std::unexpected(std::string(
                  "failed to resolve executable path: No such file or directory (os error 2)")));
    EXPECT_FALSE(std::filesystem::exists(entry()));

    // The entry's name is taken by a folder that holds something: it can be neither replaced
    // nor removed.
    std::filesystem::create_directories(entry() / "inside");
    shell.executable = std::filesystem::path("/usr/bin/velquor");
    const auto written = set_autostart_enabled(shell, true);
    ASSERT_FALSE(written);
    EXPECT_TRUE(written.error().starts_with("failed to write autostart entry: "))
        << written.error();
    const auto removed = set_autostart_enabled(shell, false);
    ASSERT_FALSE(removed);
    EXPECT_TRUE(removed.error().starts_with("failed to remove autostart entry: "))
        << removed.error();
    std::filesystem::remove_all(entry().parent_path());

    // No usable configuration root, or one that cannot hold the autostart folder.
    std::ofstream(scratch.path() / "autostart") << "a file";
    EXPECT_EQ(set_autostart_enabled(shell, true),
              std::unexpected(std::string("failed to open autostart folder")));
    EXPECT_EQ(get_autostart_status(), disabled_status);
    ScopedEnv relative{"XDG_CONFIG_HOME", "relative"};
    ScopedEnv no_home{"HOME", std::nullopt};
    EXPECT_EQ(set_autostart_enabled(shell, false),
              std::unexpected(std::string("failed to open autostart folder")));
}

TEST(DesktopExec, QuotesAnyPathSoItStartsThatFile) {
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/velquor", R"("/usr/bin/velquor")"},
        {"/opt/my tills/velquor", R"("/opt/my tills/velquor")"},
        {R"(/opt/a"b/velquor)", R"("/opt/a\\"b/velquor")"},
        {"/opt/$HOME/`x`/velquor", R"("/opt/\\$HOME/\\`x\\`/velquor")"},
        {R"(/opt/back\slash/velquor)", R"("/opt/back\\\\slash/velquor")"},
        {"/opt/100%/velquor", R"("/opt/100%%/velquor")"},
        {"/opt/line\nbreak/velquor", R"("/opt/line\nbreak/velquor")"},
    };
    for (const auto& [path, exec] : cases) {
        EXPECT_EQ(desktop_exec_value(path), exec) << path;
    }
}

} // namespace
} // namespace velquor::testing
