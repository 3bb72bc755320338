// The per-user configuration root, the executable's path and the resource folder beside it.
#include "platform/app_paths.hpp"
#include "platform/user_folders.hpp"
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
