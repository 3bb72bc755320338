// Port jobs through \\.\COM42, which the test driver links to a file of its own in wine's device
// folder. COM1 to COM4 are the machine's real serial ports under wine: never opened here.
#include "printer/raw_print.hpp"
#include "support/file_contents.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

TEST(WindowsPortDevice, JobArrivesByteForByteWhateverTheNameIsWritten) {
    const auto device = testing::path_from_environment("VELQUOR_TEST_COM42_FILE");
    ASSERT_FALSE(device.empty()) << "run through ctest, which links COM42 to a file";
    const std::string job = testing::every_byte_value() + testing::random_bytes(3 << 20, 42);
    for (const char* name : {"COM42", "com42:", "Com42::"}) {
        SCOPED_TRACE(name);
        testing::write_whole_file(device, "");
        const auto printed = print_raw(name, job);
        ASSERT_TRUE(printed) << printed.error();
        EXPECT_TRUE(testing::file_contents(device) == job);
    }
}

TEST(WindowsPortDevice, MissingPortGivesTheSystemsFileNotFound) {
    for (const auto& [name, port] : {std::pair{"COM57", "COM57"}, std::pair{"lpt9::", "lpt9"}}) {
        const auto printed = print_raw(name, "x");
        ASSERT_FALSE(printed);
        const std::string prefix = "failed to open port " + std::string(port) + ": ";
        EXPECT_TRUE(printed.error().starts_with(prefix)) << printed.error();
        EXPECT_TRUE(printed.error().ends_with(" (os error 2)")) << printed.error();
        EXPECT_GT(printed.error().size(), prefix.size() + std::string(" (os error 2)").size());
    }
}

} // namespace
} // namespace velquor
