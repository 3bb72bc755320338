// Launch at login on Linux: an XDG autostart entry that starts this very executable.
#include "platform/launch_at_login.hpp"

#include "core/identity.hpp"
#include "platform/linux/autostart_entry.hpp"
#include "platform/os_error.hpp"
#include "support/environment.hpp"
#include "support/file_contents.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace velquor::testing {
namespace {

using Step = platform::LaunchAtLoginFailure::Step;

// The scratch folder becomes XDG_CONFIG_HOME, so entries land in scratch/autostart. scratch is
// declared first because config_home's initializer reads its path.
class AutostartEntry : public ::testing::Test {
protected:
    static constexpr std::string_view name = "com.velquor.desktop";

    // Built by hand from the name plus ".desktop", so it checks the file name the platform code
    // chooses.
    std::filesystem::path entry() const {
        return scratch.path() / "autostart" / "com.velquor.desktop.desktop";
    }
    // An empty string stands for an entry that could not be read.
    std::string entry_text() const { return file_contents(entry()).value_or(""); }

    ScratchFolder scratch;
    ScopedEnv config_home{"XDG_CONFIG_HOME", scratch.path().string()};
};

// The Exec value quotes the path, so the space in "my tills" stays part of it. Enabling a second
// time must rewrite the same text and leave exactly one file in the folder.
TEST_F(AutostartEntry, EnableWritesAnEntryThatStartsTheExecutable) {
    EXPECT_EQ(platform::launch_at_login_store(), platform::LaunchAtLoginStore::autostart_folder);
    EXPECT_FALSE(platform::launch_at_login_enabled(name));
    ASSERT_TRUE(platform::enable_launch_at_login(name, "/opt/my tills/velquor"));
    EXPECT_TRUE(platform::launch_at_login_enabled(name));
    const std::string text = entry_text();
    EXPECT_EQ(text, "[Desktop Entry]\nType=Application\nName=" + std::string(PRODUCT_NAME) +
                        "\nComment=" + std::string(PACKAGE_DESCRIPTION) +
                        "\nExec=\"/opt/my tills/velquor\"\nIcon=velquor\nTerminal=false\n"
                        "X-GNOME-Autostart-enabled=true\n");

    ASSERT_TRUE(platform::enable_launch_at_login(name, "/opt/my tills/velquor")); // again
    EXPECT_EQ(entry_text(), text);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry().parent_path()), {}), 1);
}

// Enabled goes only by the file's existence, not by what it holds. Removing an entry that is
// already gone still succeeds.
TEST_F(AutostartEntry, DisableRemovesAnyEntryOfThatNameAndAMissingOneIsNoError) {
    std::filesystem::create_directories(entry().parent_path());
    std::ofstream(entry()) << "left by another copy";
    EXPECT_TRUE(platform::launch_at_login_enabled(name)); // whatever it holds
    EXPECT_TRUE(platform::disable_launch_at_login(name));
    EXPECT_FALSE(std::filesystem::exists(entry()));
    EXPECT_TRUE(platform::disable_launch_at_login(name));
    EXPECT_FALSE(platform::launch_at_login_enabled(name));
}

// Each failure reports the step that failed, the system's error code, and text matching
// os_error_text of that code.
TEST_F(AutostartEntry, FailuresNameTheStepAndTheSystemsError) {
    // The entry's name is taken by a folder that holds something: it can be neither replaced
    // nor removed.
    std::filesystem::create_directories(entry() / "inside");
    const auto written = platform::enable_launch_at_login(name, "/usr/bin/velquor");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().step, Step::write_entry);
    EXPECT_EQ(written.error().os_text, platform::os_error_text(written.error().code));
    const auto removed = platform::disable_launch_at_login(name);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().step, Step::remove_entry);
    EXPECT_NE(removed.error().code, 0);
    EXPECT_EQ(removed.error().os_text, platform::os_error_text(removed.error().code));
    // Clears the blocking folder before the next case.
    std::filesystem::remove_all(entry().parent_path());

    // A configuration root that cannot hold the autostart folder, or none at all.
    std::ofstream(scratch.path() / "autostart") << "a file";
    EXPECT_EQ(platform::enable_launch_at_login(name, "/usr/bin/velquor").error().step,
              Step::open_store);
    EXPECT_FALSE(platform::launch_at_login_enabled(name));
    // A relative XDG_CONFIG_HOME, with HOME unset as well, leaves no usable configuration root, so
    // even disabling fails at open_store.
    ScopedEnv relative{"XDG_CONFIG_HOME", "relative"};
    ScopedEnv no_home{"HOME", std::nullopt};
    EXPECT_EQ(platform::disable_launch_at_login(name).error().step, Step::open_store);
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
        EXPECT_EQ(platform::desktop_exec_value(path), exec) << path;
    }
}

} // namespace
} // namespace velquor::testing
