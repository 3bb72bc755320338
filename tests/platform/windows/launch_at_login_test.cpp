// The Run value that starts the program at login, read back raw from the registry.
#include "platform/launch_at_login.hpp"
#include "support/windows/run_key.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

using Step = platform::LaunchAtLoginFailure::Step;

// REG_SZ data as the registry keeps it: UTF-16 little-endian with the terminating NUL.
std::vector<unsigned char> registry_string(const std::wstring& text) {
    std::vector<unsigned char> bytes;
    // Adding L'\0' to the text makes the terminating NUL part of the data, so L"\"C\"" gives four
    // units and eight bytes.
    for (wchar_t unit : text + L'\0') {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return bytes;
}

class LaunchAtLogin : public ::testing::Test {
protected:
    // Deleting before and after each test means each one starts without the value, whatever an
    // earlier run left, and leaves none behind.
    void SetUp() override { testing::delete_run_value(L"Velquor"); }
    void TearDown() override { testing::delete_run_value(L"Velquor"); }
};

TEST_F(LaunchAtLogin, StoresTheQuotedPathAsAStringCountingItsNul) {
    // Blanks stay inside the quotes; a non-ASCII letter is one UTF-16 unit.
    for (const std::wstring executable :
         {L"C:\\Program Files\\Velquor\\velquor.exe", L"C:\\Users\\Zo\u00eb\\velquor.exe"}) {
        ASSERT_TRUE(platform::enable_launch_at_login("Velquor", executable));
        const auto value = testing::read_run_value(L"Velquor");
        ASSERT_TRUE(value);
        EXPECT_EQ(value->type, testing::REGISTRY_STRING);
        // The path must be stored inside double quotes, so a path with blanks such as Program
        // Files stays one whole path.
        EXPECT_EQ(value->data, registry_string(L"\"" + executable + L"\""));
        EXPECT_TRUE(platform::launch_at_login_enabled("Velquor"));
    }
}

TEST_F(LaunchAtLogin, DisableRemovesTheValueAndAMissingValueIsNoError) {
    ASSERT_TRUE(platform::enable_launch_at_login("Velquor", L"C:\\velquor.exe"));
    // The second round finds no value left to delete, and must still succeed.
    for (int round = 0; round < 2; ++round) {
        const auto disabled = platform::disable_launch_at_login("Velquor");
        ASSERT_TRUE(disabled) << disabled.error().code;
        EXPECT_FALSE(testing::read_run_value(L"Velquor"));
        EXPECT_FALSE(platform::launch_at_login_enabled("Velquor"));
    }
}

TEST_F(LaunchAtLogin, AValueOfAnyTypeCountsAndIsReplaced) {
    // The value is planted as a number, not a string; it still counts as enabled.
    testing::write_run_dword(L"Velquor", 1);
    EXPECT_TRUE(platform::launch_at_login_enabled("Velquor"));

    // Enabling overwrites the number value with a quoted string.
    ASSERT_TRUE(platform::enable_launch_at_login("Velquor", L"C:\\velquor.exe"));
    const auto value = testing::read_run_value(L"Velquor");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, testing::REGISTRY_STRING);
    EXPECT_EQ(value->data, registry_string(L"\"C:\\velquor.exe\""));
}

TEST_F(LaunchAtLogin, AMissingRunKeyIsNotCreated) {
    // With the Run key absent, enable and disable both fail when opening the store, and neither
    // may create the key.
    const testing::RunKeyRemoved removed;
    EXPECT_FALSE(platform::launch_at_login_enabled("Velquor"));
    for (const auto& result : {platform::enable_launch_at_login("Velquor", L"C:\\velquor.exe"),
                               platform::disable_launch_at_login("Velquor")}) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().step, Step::open_store);
        // The numeric code and the code at the end of the text must agree.
        EXPECT_EQ(result.error().code, 2);
        EXPECT_TRUE(result.error().os_text.ends_with(" (os error 2)")) << result.error().os_text;
    }
    EXPECT_FALSE(testing::run_key_exists());
}

} // namespace
} // namespace velquor
