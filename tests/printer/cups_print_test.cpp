#include "printer/printer_list.hpp"
#include "printer/raw_print.hpp"
#include "support/child_process.hpp"
#include "support/private_cupsd.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

namespace velquor {
namespace {

class CupsPrint : public ::testing::Test {
protected:
    void SetUp() override {
        cupsd_.use_in_environment();
        cupsd_.add_capture_queue("Receipt");
    }

    testing::PrivateCupsd cupsd_;
};

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    std::ranges::generate(bytes, [&] { return static_cast<char>(generator()); });
    return bytes;
}

TEST_F(CupsPrint, JobsArriveByteForByte) {
    std::string every_byte;
    for (int byte = 0; byte < 256; ++byte) {
        every_byte.push_back(static_cast<char>(byte));
    }
    const std::string large = random_bytes(6 << 20, 1);
    ASSERT_TRUE(print_raw("Receipt", every_byte));
    ASSERT_TRUE(print_raw("Receipt", large));

    const auto jobs = cupsd_.wait_for_jobs("Receipt", 2);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(jobs[0] == every_byte);
    EXPECT_TRUE(jobs[1] == large) << jobs[1].size() << " of " << large.size() << " bytes";
}

TEST_F(CupsPrint, JobsFromSeveralThreadsStayWhole) {
    std::vector<std::string> sent;
    for (unsigned i = 0; i < 8; ++i) {
        sent.push_back(random_bytes(100000 + i, i));
    }
    std::vector<std::thread> threads;
    std::vector<std::string> errors(sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        threads.emplace_back([&, i] {
            const auto result = print_raw("Receipt", sent[i]);
            errors[i] = result ? "" : result.error();
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(errors, std::vector<std::string>(sent.size()));
    auto captured = cupsd_.wait_for_jobs("Receipt", sent.size());
    std::ranges::sort(sent);
    std::ranges::sort(captured);
    EXPECT_TRUE(captured == sent);
}

TEST_F(CupsPrint, UnknownQueuesAreNotFound) {
    // Only port names lose their colons; a queue name is passed on as it is.
    for (const std::string name : {"Kitchen", "Receipt:", "", "COM1a"}) {
        const auto result = print_raw(name, "x");
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error(), "printer \"" + name + "\" not found");
    }
    EXPECT_TRUE(cupsd_.jobs("Receipt").empty());
}

TEST_F(CupsPrint, QueueRefusingJobsFailsToStartTheDocument) {
    ASSERT_EQ(testing::run_command("cupsreject -h " + cupsd_.server() + " Receipt").status, 0);
    const auto result = print_raw("Receipt", "x");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "StartDocPrinter failed");
}

TEST_F(CupsPrint, StoppedSpoolerFailsAndARestartedOneServesAgain) {
    EXPECT_EQ(list_printers(), std::vector<std::string>{"Receipt"});
    cupsd_.stop();
    const auto printed = print_raw("Receipt", "x");
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error(), "printer \"Receipt\" not found");
    const auto listed = list_printers();
    ASSERT_FALSE(listed);
    EXPECT_TRUE(listed.error().starts_with("failed to list printers: ")) << listed.error();

    cupsd_.start();
    EXPECT_TRUE(print_raw("Receipt", "after restart"));
    EXPECT_EQ(cupsd_.wait_for_jobs("Receipt", 1), std::vector<std::string>{"after restart"});
    EXPECT_EQ(list_printers(), std::vector<std::string>{"Receipt"});
}

TEST_F(CupsPrint, SpoolerThatStopsAnsweringFailsWithinTheBoundAndPrintsNothingLate) {
    using namespace std::chrono_literals;
    const auto timed = [](auto call) {
        const auto start = std::chrono::steady_clock::now();
        auto result = call();
        return std::pair(std::move(result), std::chrono::steady_clock::now() - start);
    };
    cupsd_.pause();
    const auto [printed, print_time] = timed([] { return print_raw("Receipt", "late", 500ms); });
    ASSERT_FALSE(printed);
    EXPECT_EQ(printed.error(), "OpenPrinter failed: the spooler did not answer within 500 ms");
    EXPECT_LT(print_time, 3s);
    const auto [listed, list_time] = timed([] { return list_printers(500ms); });
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), "failed to list printers: no answer from CUPS at " + cupsd_.server() +
                                  " within 500 ms");
    EXPECT_LT(list_time, 3s);

    // Back again, the spooler takes the next job; the one given up on is not printed after all.
    cupsd_.resume();
    ASSERT_TRUE(print_raw("Receipt", "next"));
    EXPECT_EQ(cupsd_.wait_for_jobs("Receipt", 2, 2s), std::vector<std::string>{"next"});
    EXPECT_EQ(list_printers(), std::vector<std::string>{"Receipt"});
}

TEST_F(CupsPrint, ListsTheQueuesAsCupsReportsThem) {
    cupsd_.add_capture_queue("kitchen");
    cupsd_.add_capture_queue("Bar-2");
    const auto names = list_printers();
    ASSERT_TRUE(names) << names.error();
    EXPECT_EQ(*names, (std::vector<std::string>{"Bar-2", "kitchen", "Receipt"}));
}

TEST(CupsPrintNoQueues, EmptyListIsNoFailure) {
    testing::PrivateCupsd cupsd;
    cupsd.use_in_environment();
    EXPECT_EQ(list_printers(), std::vector<std::string>{});
}

} // namespace
} // namespace velquor
