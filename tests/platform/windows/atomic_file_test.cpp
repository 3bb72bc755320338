// Replacing a file's content in one step: the new content whole, or the old one untouched.
#include "platform/atomic_file.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

std::vector<std::filesystem::path> folder_content(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename());
    }
    return names;
}

TEST(WindowsAtomicFile, ReplacesTheContentByteForByte) {
    testing::TemporaryFolder folder;
    const auto file = folder.path() / "settings.json";
    testing::write_whole_file(file, "old content that is longer than the new one");
    // Line ends and NUL bytes pass as they are: no text-mode translation.
    const std::string content = std::string("{\r\n\n\0}", 6) + testing::every_byte_value();

    const auto replaced = platform::replace_file(file, content);
    ASSERT_TRUE(replaced) << replaced.error();
    EXPECT_TRUE(testing::read_whole_file(file) == content);
    EXPECT_EQ(folder_content(folder.path()), std::vector<std::filesystem::path>{"settings.json"});

    ASSERT_TRUE(platform::replace_file(folder.path() / "new.json", "{}"));
    EXPECT_EQ(testing::read_whole_file(folder.path() / "new.json"), "{}");
}

TEST(WindowsAtomicFile, AFailedReplaceLeavesNothingBehind) {
    testing::TemporaryFolder folder;
    // A folder in the file's place cannot be replaced: the move fails after the temporary file
    // was written.
    std::filesystem::create_directory(folder.path() / "settings.json");
    const auto over_folder = platform::replace_file(folder.path() / "settings.json", "{}");
    ASSERT_FALSE(over_folder);
    EXPECT_TRUE(over_folder.error().ends_with(" (os error 5)")) << over_folder.error();
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "settings.json"));
    EXPECT_EQ(folder_content(folder.path()), std::vector<std::filesystem::path>{"settings.json"});

    const auto no_folder =
        platform::replace_file(folder.path() / "missing" / "settings.json", "{}");
    ASSERT_FALSE(no_folder);
    EXPECT_TRUE(no_folder.error().ends_with(" (os error 3)")) << no_folder.error();
}

} // namespace
} // namespace velquor
