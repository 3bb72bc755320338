// Operating-system errors inside error texts. Wine's messages are shorter than Windows' ("File
// not found." for "The system cannot find the file specified."): the code part is what counts.
#include "platform/os_error.hpp"
#include "support/scratch_folder.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace velquor {
namespace {

TEST(WindowsOsError, SystemMessageThenTheCode) {
    for (int code : {2, 3, 5, 1801}) {
        const std::string text = platform::os_error_text(code);
        const std::string suffix = " (os error " + std::to_string(code) + ")";
        ASSERT_TRUE(text.ends_with(suffix)) << text;
        const std::string message = text.substr(0, text.size() - suffix.size());
        // The system's message ends in CR LF, which must not reach the text.
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(message.back(), ' ');
        EXPECT_EQ(platform::os_error_text(std::error_code(code, std::system_category())), text);
    }
    EXPECT_EQ(platform::os_error_text(123456), "Unknown error (os error 123456)");
}

TEST(WindowsOsError, StandardLibraryErrorsKeepTheirOwnMeaning) {
    // std::filesystem here reports C library codes (ENOTDIR is 20), which as Windows codes
    // would read as another error entirely.
    testing::ScratchFolder folder;
    testing::write_whole_file(folder.path() / "file", "x");
    std::error_code error;
    std::filesystem::create_directories(folder.path() / "file" / "sub", error);
    ASSERT_TRUE(error);
    EXPECT_EQ(platform::os_error_text(error),
              error.message() + " (os error " + std::to_string(error.value()) + ")");
    EXPECT_EQ(platform::os_error_text(std::make_error_code(std::errc::no_such_file_or_directory)),
              "No such file or directory (os error " + std::to_string(ENOENT) + ")");
}

} // namespace
} // namespace velquor
