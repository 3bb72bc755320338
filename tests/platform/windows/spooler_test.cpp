// Raw jobs through the Windows spooler into a private CUPS queue: wine hands the spooler's
// documents to the CUPS server that CUPS_SERVER names, whose capture queue keeps each job's bytes.
#include "printer/raw_print.hpp"
#include "support/file_contents.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <thread>
#include <vector>

namespace velquor {
namespace {

using namespace std::chrono_literals;

// The captured jobs, oldest first, once `count` of them are complete.
std::vector<std::string> wait_for_jobs(const std::filesystem::path& folder, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
        std::vector<std::filesystem::path> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            // The capture backend gives a job its final name once all of it is written.
            if (name.starts_with("job-") && !name.ends_with(".part")) {
                files.push_back(entry.path());
            }
        }
        if (files.size() >= count || std::chrono::steady_clock::now() > deadline) {
            std::ranges::sort(files);
            std::vector<std::string> jobs;
            for (const auto& file : files) {
                jobs.push_back(testing::file_contents(file).value_or(""));
            }
            return jobs;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// The private cupsd keeps its socket and the capture folders in one folder, on wine's Z:.
std::filesystem::path capture_folder() {
    const char* server = std::getenv("CUPS_SERVER");
    return server ? std::filesystem::path("Z:" + std::string(server)).parent_path() / "capture" /
                        "Receipt"
                  : std::filesystem::path();
}

TEST(WindowsSpooler, JobsArriveByteForByte) {
    const auto capture = capture_folder();
    ASSERT_FALSE(capture.empty()) << "run through ctest, which starts the private cupsd";
    const std::string every_byte = testing::every_byte_value();
    const std::string large = testing::random_bytes(6 << 20, 7);

    for (const std::string* job : {&every_byte, &large}) {
        const auto printed = print_raw("Receipt", *job);
        ASSERT_TRUE(printed) << printed.error();
    }

    const auto jobs = wait_for_jobs(capture, 2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(jobs[0] == every_byte);
    EXPECT_TRUE(jobs[1] == large) << jobs[1].size() << " of " << large.size() << " bytes";
}

// Bounds so short that the give-up lands in every step, the release included, where wine's
// spooler hands the document to CUPS. Wine ignores the pause and the delete of a job, so a job
// given up on before its release is kept from the printer by its handle, never closed.
TEST(WindowsSpooler, AJobGivenUpOnNeverPrintsAndOneAnsweredOkPrintsOnce) {
    const auto capture = capture_folder();
    ASSERT_FALSE(capture.empty()) << "run through ctest, which starts the private cupsd";
    const std::size_t before = wait_for_jobs(capture, 0).size();
    const std::chrono::milliseconds bounds[] = {0ms, 1ms,  2ms,  3ms,  4ms,  6ms,
                                                8ms, 12ms, 16ms, 25ms, 40ms, 1000ms};
    std::vector<std::string> printed;
    std::vector<std::string> failed;
    int may_print = 0;
    for (int round = 0; round < 60; ++round) {
        const std::string job = "round " + std::to_string(round) + "\n" +
                                testing::random_bytes(20000, static_cast<unsigned>(round));
        const auto result = print_raw("Receipt", job, bounds[round % std::size(bounds)]);
        if (result) {
            printed.push_back(job);
        } else if (result.error().ends_with("the job may still print")) {
            ++may_print;
        } else {
            failed.push_back(job);
        }
    }
    // Every job that went to CUPS has arrived once the count stops growing.
    std::vector<std::string> jobs = wait_for_jobs(capture, before + printed.size());
    for (auto previous = jobs.size();; previous = jobs.size()) {
        std::this_thread::sleep_for(2s);
        jobs = wait_for_jobs(capture, 0);
        if (jobs.size() == previous) {
            break;
        }
    }
    for (const auto& job : printed) {
        EXPECT_EQ(std::ranges::count(jobs, job), 1) << job.substr(0, job.find('\n'));
    }
    for (const auto& job : failed) {
        EXPECT_EQ(std::ranges::count(jobs, job), 0) << job.substr(0, job.find('\n'));
    }
    std::cout << "60 rounds: " << failed.size() << " answered failed, " << printed.size()
              << " answered ok, " << may_print << " answered may still print; "
              << jobs.size() - before << " printed\n";
    EXPECT_FALSE(printed.empty());
    EXPECT_FALSE(failed.empty());
}

TEST(WindowsSpooler, MissingPrinterIsNotFound) {
    // The colon stays on the spooler route: "Receipt:" is no queue, though "Receipt" is.
    for (const std::string name : {"No Such Printer", "Receipt:"}) {
        EXPECT_EQ(print_raw(name, "x"), std::unexpected("printer \"" + name + "\" not found"));
    }
}

} // namespace
} // namespace velquor
