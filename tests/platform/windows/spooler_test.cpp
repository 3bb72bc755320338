// Raw jobs through the Windows spooler into a private CUPS queue: wine hands the spooler's
// documents to the CUPS server that CUPS_SERVER names, whose capture queue keeps each job's bytes.
#include "printer/raw_print.hpp"
#include "test_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
                jobs.push_back(testing::read_whole_file(file));
            }
            return jobs;
        }
        std::this_thread::sleep_for(20ms);
    }
}

TEST(WindowsSpooler, JobsArriveByteForByte) {
    // The private cupsd keeps its socket and the capture folders in one folder, on wine's Z:.
    const char* server = std::getenv("CUPS_SERVER");
    ASSERT_TRUE(server) << "run through ctest, which starts the private cupsd";
    const auto capture =
        std::filesystem::path("Z:" + std::string(server)).parent_path() / "capture" / "Receipt";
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

TEST(WindowsSpooler, MissingPrinterIsNotFound) {
    // The colon stays on the spooler route: "Receipt:" is no queue, though "Receipt" is.
    for (const std::string name : {"No Such Printer", "Receipt:"}) {
        EXPECT_EQ(print_raw(name, "x"), std::unexpected("printer \"" + name + "\" not found"));
    }
}

} // namespace
} // namespace velquor
