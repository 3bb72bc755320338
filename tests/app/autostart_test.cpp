// Launch at login: the two commands over the system's store, and the wording of its failures.
#include "app/autostart.hpp"

#include "app/commands.hpp"
#include "support/config_root.hpp"
#include "support/fake_desktop_app.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

namespace velquor::testing {
namespace {

const std::string enabled_status = R"({"enabled":true,"requiresApproval":false,"supported":true})";
const std::string disabled_status =
    R"({"enabled":false,"requiresApproval":false,"supported":true})";

class Autostart : public ::testing::Test {
protected:
    ScratchFolder scratch;
    ScopedConfigRoot config_root{scratch.path()};
    FakeDesktopApp shell;
};

TEST_F(Autostart, EnableAndDisableAnswerTheStateTheStoreHolds) {
    EXPECT_EQ(get_autostart_status(), disabled_status);
    shell.executable = std::filesystem::path("/opt/my tills/velquor");
    EXPECT_EQ(set_autostart_enabled(shell, true), enabled_status);
    EXPECT_EQ(get_autostart_status(), enabled_status);
    EXPECT_EQ(set_autostart_enabled(shell, true), enabled_status); // again: written again
    EXPECT_EQ(get_autostart_status(), enabled_status);
    EXPECT_EQ(set_autostart_enabled(shell, false), disabled_status);
    EXPECT_EQ(get_autostart_status(), disabled_status);
    EXPECT_EQ(set_autostart_enabled(shell, false), disabled_status); // none left: no error
}

TEST_F(Autostart, AnExecutableThatCannotBeFoundEnablesNothing) {
    shell.executable = std::unexpected(std::string("No such file or directory (os error 2)"));
    EXPECT_EQ(set_autostart_enabled(shell, true),
              std::unexpected(std::string(
                  "failed to resolve executable path: No such file or directory (os error 2)")));
    EXPECT_EQ(get_autostart_status(), disabled_status);
}

TEST(LaunchAtLoginFailureText, WordsEachStepAfterItsStore) {
    using Store = platform::LaunchAtLoginStore;
    using Step = platform::LaunchAtLoginFailure::Step;
    const struct {
        Store store;
        Step step;
        int code;
        std::string os_text;
        std::string text;
    } cases[] = {
        {Store::registry_run_key, Step::open_store, 2, "x", "failed to open registry key"},
        {Store::registry_run_key, Step::write_entry, 5, "Access is denied. (os error 5)",
         "registry operation failed with code 5"},
        {Store::registry_run_key, Step::remove_entry, 1018, "x",
         "registry operation failed with code 1018"},
        {Store::autostart_folder, Step::open_store, 20, "Not a directory (os error 20)",
         "failed to open autostart folder"},
        {Store::autostart_folder, Step::write_entry, 21, "Is a directory (os error 21)",
         "failed to write autostart entry: Is a directory (os error 21)"},
        {Store::autostart_folder, Step::remove_entry, 39, "Directory not empty (os error 39)",
         "failed to remove autostart entry: Directory not empty (os error 39)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launch_at_login_failure_text(c.store, {c.step, c.code, c.os_text}), c.text);
    }
}

} // namespace
} // namespace velquor::testing
