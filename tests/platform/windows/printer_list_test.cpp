// The printer list from a stand-in powershell.exe that lies beside this test program, where the
// program search looks first (wine's own powershell prints nothing).
#include "platform/app_paths.hpp"
#include "printer/printer_list.hpp"
#include "support/environment.hpp"
#include "support/windows/child_processes.hpp"

#include <gtest/gtest.h>

#include <chrono>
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

TEST(WindowsPrinterList, AChildStillRunningAtTheBoundIsEnded) {
    const testing::ScopedEnv hangs("VELQUOR_TEST_POWERSHELL_HANGS", "1");
    EXPECT_EQ(list_printers(std::chrono::milliseconds(500)),
              std::unexpected(std::string(
                  "failed to run powershell: no answer from powershell within 500 ms")));
    // Ended once the bound has passed, not left running for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!testing::running_children(L"powershell.exe").empty() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(testing::running_children(L"powershell.exe"), std::vector<std::uint32_t>{});
}

} // namespace
} // namespace velquor
