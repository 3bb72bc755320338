// Jobs given up on while a real cupsd stands still at a chosen point, then resumed: whatever the
// moment, a job answered as failed never prints, and a job answered as printed prints once.
#include "platform/spooler.hpp"
#include "printer/spool_job.hpp"
#include "support/cups_stall_proxy.hpp"
#include "support/private_cupsd.hpp"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

namespace velquor {
namespace {

using namespace std::chrono_literals;
using testing::StallPoint;

constexpr auto BOUND = 400ms;
constexpr std::string_view MAY_STILL_PRINT = "the job may still print";

struct Stall {
    const char* name;
    StallPoint point;
    std::size_t job_size;
    std::size_t after_bytes; // mid_document: how much of the document goes by first
    // The answer when the stall outlasts the bound; a WritePrinter answer also names the count.
    std::string answer;
};

void PrintTo(const Stall& stall, std::ostream* out) {
    *out << stall.name;
}

std::string job_for(int round, std::size_t size) {
    std::string job = "round " + std::to_string(round) + "\n";
    std::mt19937 generator(static_cast<unsigned>(round));
    while (job.size() < size) {
        job.push_back(static_cast<char>(generator()));
    }
    return job;
}

class CupsGiveUp : public ::testing::TestWithParam<Stall> {
protected:
    void SetUp() override {
        cupsd_.add_capture_queue("Receipt");
        proxy_ =
            std::make_unique<testing::CupsStallProxy>(cupsd_.server(), cupsd_.dir() / "proxy.sock");
        // The spooler's threads go through the proxy; this thread asks cupsd itself.
        setenv("CUPS_SERVER", proxy_->server().c_str(), 1);
        cupsSetServer(nullptr);
    }

    // True once no job is waiting to print or printing: each is done, cancelled or held.
    bool settled() const {
        const auto active = cupsd_.active_jobs("Receipt");
        return active && active->waiting_or_printing == 0;
    }

    int times_printed(const std::string& job) const {
        const auto captured = cupsd_.jobs("Receipt");
        return static_cast<int>(std::ranges::count(captured, job));
    }

    testing::PrivateCupsd cupsd_;
    std::unique_ptr<testing::CupsStallProxy> proxy_;
};

TEST_P(CupsGiveUp, AJobAnsweredAsFailedNeverPrintsAndOneAnsweredOkPrintsOnce) {
    const Stall& stall = GetParam();
    // Resumed from 0 to 2 s after the answer, and in a few rounds around the bound itself, where
    // the give-up and cupsd's answer race.
    const std::vector<std::chrono::milliseconds> after_answer = {0ms,   0ms,   10ms,   50ms,
                                                                 200ms, 500ms, 1000ms, 2000ms};
    const std::vector<std::chrono::milliseconds> around_bound = {-40ms, -20ms, -10ms,
                                                                 0ms,   10ms,  20ms};
    int failed = 0;
    int printed = 0;
    int may_print = 0;
    const std::size_t rounds = after_answer.size() + around_bound.size();
    for (std::size_t round = 0; round < rounds; ++round) {
        const bool racing = round >= after_answer.size();
        const std::string job = job_for(static_cast<int>(round), stall.job_size);
        const std::size_t releases_before = proxy_->times_reached(StallPoint::release_job);
        std::thread resumer;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        proxy_->arm(
            stall.point, [this] { cupsd_.pause(); }, stall.after_bytes);
        if (racing) {
            const auto offset = around_bound[round - after_answer.size()];
            resumer = std::thread([this, start, offset] {
                std::this_thread::sleep_until(start + BOUND + offset);
                cupsd_.resume();
            });
        }
        std::shared_ptr<platform::Spooler> spooler = platform::make_spooler();
        const std::weak_ptr<platform::Spooler> in_use = spooler;
        const auto result = spool_job_within(std::move(spooler), "Receipt", job, BOUND);
        const std::string answer = result ? "ok" : result.error();
        if (racing) {
            resumer.join();
        } else {
            EXPECT_TRUE(proxy_->wait_fired(0ms)) << stall.name << ": never stalled";
            std::this_thread::sleep_for(after_answer[round]);
            cupsd_.resume();
            // Stalled past the bound: the answer names the step it stalled in.
            EXPECT_TRUE(answer.starts_with(stall.answer)) << stall.name << ": " << answer;
        }
        cupsd_.resume();

        // The sequence ends (its late steps and its cancel done), then cupsd settles.
        const auto deadline = std::chrono::steady_clock::now() + 90s;
        while (!in_use.expired() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(in_use.expired()) << stall.name << ": the sequence never ended";
        while (!settled() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(settled()) << stall.name << ": a job never finished";

        // Whether the sequence asked cupsd to release the job, seen on the wire.
        const std::size_t released =
            proxy_->times_reached(StallPoint::release_job) - releases_before;
        const int times = times_printed(job);
        const std::string where = std::string(stall.name) + " round " + std::to_string(round);
        if (result) {
            ++printed;
            EXPECT_EQ(times, 1) << where << ": answered ok";
        } else if (answer.ends_with(MAY_STILL_PRINT)) {
            ++may_print;
            EXPECT_EQ(released, 1u) << where << ": " << answer;
            EXPECT_LE(times, 1) << where << ": " << answer;
        } else {
            ++failed;
            EXPECT_EQ(released, 0u) << where << ": " << answer;
            EXPECT_EQ(times, 0) << where << ": " << answer;
        }
    }
    std::cout << stall.name << ": " << rounds << " rounds, " << failed << " answered failed, "
              << printed << " answered ok, " << may_print << " answered may still print\n";
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, CupsGiveUp,
    ::testing::Values(
        Stall{"AtCreateJob", StallPoint::create_job, 2000, 0,
              "StartDocPrinter failed: the spooler did not answer within 400 ms"},
        Stall{"MidDocument", StallPoint::mid_document, 4 << 20, 1 << 20,
              "WritePrinter failed (sent "},
        Stall{"AtDocumentEnd", StallPoint::document_end, 300000, 0,
              "EndDocPrinter failed: the spooler did not answer within 400 ms"},
        Stall{"AtRelease", StallPoint::release_job, 2000, 0,
              "EndDocPrinter: the spooler did not answer within 400 ms; the job may still print"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace velquor
