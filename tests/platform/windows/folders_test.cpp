// The per-user configuration root, the executable's path and the resource folder beside it.
#include "platform/app_paths.hpp"
#include "platform/user_folders.hpp"
#include "support/config_root.hpp"
#include "support/scratch_folder.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

TEST(WindowsFolders, ConfigRootIsTheRoamingApplicationDataFolder) {
    const auto root = platform::user_config_root();
    ASSERT_TRUE(root) << root.error();
    // Wine keeps the user's profile under C:\users\<name>; APPDATA names the same folder.
    EXPECT_EQ(*root, testing::path_from_environment("APPDATA"));
    EXPECT_TRUE(root->is_absolute());
    EXPECT_EQ(root->filename(), "Roaming");
    EXPECT_TRUE(std::filesystem::is_directory(*root));
}

// A roaming folder moved elsewhere (folder redirection) is followed; one that does not exist
// is an error of the shell, not a path to create.
TEST(WindowsFolders, ConfigRootFollowsTheUsersShellFolder) {
    testing::ScratchFolder moved;
    {
        const testing::ScopedConfigRoot redirected(moved.path());
        EXPECT_EQ(platform::user_config_root(), moved.path());
    }
    {
        const testing::ScopedConfigRoot missing(moved.path() / "missing");
        const auto root = platform::user_config_root();
        ASSERT_FALSE(root);
        EXPECT_TRUE(root.error().ends_with(" (os error 3)")) << root.error();
        EXPECT_FALSE(std::filesystem::exists(moved.path() / "missing"));
    }
    EXPECT_EQ(platform::user_config_root(), testing::path_from_environment("APPDATA"));
}

TEST(WindowsFolders, ExecutableAndResourceFolder) {
    const auto executable = platform::executable_path();
    ASSERT_TRUE(executable) << executable.error();
    EXPECT_TRUE(executable->is_absolute());
    EXPECT_EQ(executable->filename(), "windows_platform_tests.exe");
    EXPECT_TRUE(std::filesystem::is_regular_file(*executable));
    EXPECT_EQ(platform::resource_dir(), executable->parent_path());
}

} // namespace
} // namespace velquor
