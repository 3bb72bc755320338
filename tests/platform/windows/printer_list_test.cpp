// The printer list from a stand-in powershell.exe that lies beside this test program, where the
// program search looks first (wine's own powershell prints nothing).
#include "platform/app_paths.hpp"
#include "printer/printer_list.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace velquor {
namespace {

std::vector<std::string> expected_names() {
    const auto stand_in = platform::executable_path()->parent_path() / "powershell.exe";
    // What the stand-in saw: its arguments one by one, an empty standard input, its own path.
    return {"Receipt One", "Kitchen",
            "args: -NoProfile|-NonInteractive|-Command|(Get-CimInstance Win32_Printer).Name",
            "input: empty", "from: " + stand_in.string()};
}

TEST(WindowsPrinterList, ParsesStandardOutputAndIgnoresErrorsAndExitCode) {
    // The stand-in writes 1 MiB to standard error before the rest of its standard output, and
    // ends with exit code 3.
    const auto names = list_printers();
    ASSERT_TRUE(names) << names.error();
    EXPECT_EQ(*names, expected_names());
}

TEST(WindowsPrinterList, CallsAtTheSameTimeEachGetTheWholeList) {
    std::vector<std::expected<std::vector<std::string>, std::string>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&result] { result = list_printers(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, expected_names());
    }
}

} // namespace
} // namespace velquor
