#include "printer/raw_print.hpp"
#include "printer/spool_job.hpp"

#include "support/reserved_memory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>

namespace velquor {
namespace {

// Records the steps and fails the one it is told to.
class FakeSpooler final : public platform::Spooler {
public:
    std::string fail_at;
    std::optional<std::uint32_t> taken; // what the write reports; the whole job when unset
    platform::Release release = platform::Release::released;
    std::vector<std::string> calls;
    std::string printer;
    std::string document;
    std::uint64_t write_size = 0;

    bool open_printer(std::string_view name) override {
        printer = name;
        return step("open");
    }
    bool start_document(std::string_view name) override {
        document = name;
        return step("start_document");
    }
    bool start_page() override { return step("start_page"); }
    bool write(const char*, std::uint32_t size, std::uint32_t& written,
               const WriteProgress&) override {
        write_size = size;
        written = taken.value_or(size);
        return step("write");
    }
    void end_page() override { calls.emplace_back("end_page"); }
    bool end_document() override { return step("end_document"); }
    platform::Release release_document() override {
        calls.emplace_back("release");
        return release;
    }
    void cancel_document() override { calls.emplace_back("cancel"); }
    void close_printer() override { calls.emplace_back("close"); }

private:
    bool step(const char* name) {
        calls.emplace_back(name);
        return fail_at != name;
    }
};

using Calls = std::vector<std::string>;
const Calls ALL_STEPS = {"open",     "start_document", "start_page", "write",
                         "end_page", "end_document",   "release",    "close"};
// A document started and then given up: withdrawn, never ended or released.
const Calls WITHDRAWN_AFTER_WRITE = {"open",  "start_document", "start_page",
                                     "write", "cancel",         "close"};

TEST(SpoolJob, FailingStepsWithdrawTheDocumentAndCloseWhatWasOpened) {
    using platform::Release;
    const struct {
        std::string fail_at;
        std::optional<std::uint32_t> taken;
        Release release;
        std::string error;
        Calls calls;
    } cases[] = {
        {"", std::nullopt, Release::released, "", ALL_STEPS},
        {"open", std::nullopt, Release::released, "printer \"Bar: \" not found", {"open"}},
        {"start_document",
         std::nullopt,
         Release::released,
         "StartDocPrinter failed",
         {"open", "start_document", "close"}},
        {"start_page",
         std::nullopt,
         Release::released,
         "StartPagePrinter failed",
         {"open", "start_document", "start_page", "cancel", "close"}},
        {"write", 0, Release::released, "WritePrinter failed (sent 0 of 5 bytes)",
         WITHDRAWN_AFTER_WRITE},
        {"write", 2, Release::released, "WritePrinter failed (sent 2 of 5 bytes)",
         WITHDRAWN_AFTER_WRITE},
        // A write that claims success but took less is a failure too.
        {"", 3, Release::released, "WritePrinter failed (sent 3 of 5 bytes)",
         WITHDRAWN_AFTER_WRITE},
        {"end_document",
         std::nullopt,
         Release::released,
         "EndDocPrinter failed",
         {"open", "start_document", "start_page", "write", "end_page", "end_document", "cancel",
          "close"}},
        {"",
         std::nullopt,
         Release::refused,
         "EndDocPrinter failed",
         {"open", "start_document", "start_page", "write", "end_page", "end_document", "release",
          "cancel", "close"}},
        // A release that got no answer may have started the printer: it is not withdrawn.
        {"", std::nullopt, Release::unanswered,
         "EndDocPrinter: the spooler did not answer; the job may still print", ALL_STEPS},
    };
    for (const auto& c : cases) {
        FakeSpooler spooler;
        spooler.fail_at = c.fail_at;
        spooler.taken = c.taken;
        spooler.release = c.release;
        const auto result = spool_job(spooler, "Bar: ", "\x1b@hi\n");
        EXPECT_EQ(result ? "" : result.error(), c.error) << c.fail_at;
        EXPECT_EQ(spooler.calls, c.calls) << c.fail_at;
        EXPECT_EQ(spooler.printer, "Bar: ");
    }
}

TEST(SpoolJob, OneRawDocumentWithTheWholeJobInOneWrite) {
    FakeSpooler spooler;
    ASSERT_TRUE(spool_job(spooler, "Receipt", std::string(100000, 'x')));
    EXPECT_EQ(spooler.document, "Orvale Job");
    EXPECT_EQ(spooler.write_size, 100000u);
}

// A spooler that stops answering in one step until released, or for a while when `stall_for` is
// given; it tells when it is destroyed, which is when the sequence's thread has let go of it.
class StallingSpooler final : public platform::Spooler {
public:
    StallingSpooler(std::string stall_at, std::promise<std::vector<std::string>> gone,
                    std::optional<std::chrono::microseconds> stall_for = std::nullopt)
        : stall_at_(std::move(stall_at)), gone_(std::move(gone)), stall_for_(stall_for) {}
    ~StallingSpooler() override { gone_.set_value(calls_); }

    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        wake_.notify_all();
    }

    bool open_printer(std::string_view) override { return step("open"); }
    bool start_document(std::string_view) override { return step("start_document"); }
    bool start_page() override { return step("start_page"); }
    bool write(const char*, std::uint32_t size, std::uint32_t& written,
               const WriteProgress&) override {
        written = size;
        return step("write");
    }
    void end_page() override { step("end_page"); }
    bool end_document() override { return step("end_document"); }
    platform::Release release_document() override {
        step("release");
        return platform::Release::released;
    }
    void cancel_document() override { step("cancel"); }
    void close_printer() override { step("close"); }

private:
    bool step(const char* name) {
        std::unique_lock lock(mutex_);
        calls_.emplace_back(name);
        if (stall_at_ == name && stall_for_) {
            wake_.wait_for(lock, *stall_for_, [this] { return released_; });
        } else if (stall_at_ == name) {
            wake_.wait(lock, [this] { return released_; });
        }
        return true;
    }

    std::string stall_at_;
    std::promise<std::vector<std::string>> gone_;
    std::optional<std::chrono::microseconds> stall_for_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    Calls calls_;
};

TEST(SpoolJob, StalledStepFailsWithinTheBoundAndStartsNothingAfterwards) {
    using namespace std::chrono_literals;
    const struct {
        std::string stall_at;
        std::string error;
        Calls calls; // every step the sequence ran, the late ones included
    } cases[] = {
        // A step that succeeds late is wound down like a failure of the next one, and a document
        // already started is withdrawn: nothing prints late.
        {"open", "OpenPrinter failed: the spooler did not answer within 200 ms", {"open", "close"}},
        {"start_document",
         "StartDocPrinter failed: the spooler did not answer within 200 ms",
         {"open", "start_document", "cancel", "close"}},
        {"start_page",
         "StartPagePrinter failed: the spooler did not answer within 200 ms",
         {"open", "start_document", "start_page", "cancel", "close"}},
        {"write",
         "WritePrinter failed (sent 0 of 5 bytes): the spooler did not answer within 200 ms",
         WITHDRAWN_AFTER_WRITE},
        // The bytes were taken, but the document was not finished in time: not reported printed.
        {"end_document",
         "EndDocPrinter failed: the spooler did not answer within 200 ms",
         {"open", "start_document", "start_page", "write", "end_page", "end_document", "cancel",
          "close"}},
        // Only a release under way can neither be taken back nor be known to have printed.
        {"release",
         "EndDocPrinter: the spooler did not answer within 200 ms; the job may still print",
         ALL_STEPS},
        // Released before the stall: the job prints, so it is no failure.
        {"close", "", ALL_STEPS},
        {"", "", ALL_STEPS},
    };
    for (const auto& c : cases) {
        std::promise<Calls> gone;
        auto calls = gone.get_future();
        auto spooler = std::make_shared<StallingSpooler>(c.stall_at, std::move(gone));
        auto* stalling = spooler.get(); // alive while the sequence stalls in it
        const auto bound = c.stall_at.empty() ? 10s : 200ms;
        const auto start = std::chrono::steady_clock::now();
        const auto result = spool_job_within(std::move(spooler), "Bar", "\x1b@hi\n", bound);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result ? "" : result.error(), c.error) << c.stall_at;
        if (!c.stall_at.empty()) {
            EXPECT_GE(waited, bound) << c.stall_at;
            EXPECT_LT(waited, bound + 2s) << c.stall_at;
        }
        if (!c.stall_at.empty()) {
            stalling->release(); // a sequence that did not stall has let go of it already
        }
        ASSERT_EQ(calls.wait_for(10s), std::future_status::ready) << c.stall_at;
        EXPECT_EQ(calls.get(), c.calls) << c.stall_at;
    }
}

TEST(SpoolJob, GiveUpAndReleaseRacingEndInExactlyOneOutcome) {
    using namespace std::chrono_literals;
    const auto has = [](const Calls& calls, const char* step) {
        return std::ranges::find(calls, step) != calls.end();
    };
    const auto released = [&](const Calls& calls) {
        return has(calls, "release");
    };
    // Given up on: never released, and withdrawn when its document had been started.
    const auto given_up = [&](const Calls& calls) {
        return !released(calls) && (has(calls, "cancel") || !has(calls, "start_document"));
    };
    int printed = 0;
    int failed = 0;
    // The document ends from well before to well after the bound, so both sides win many times.
    for (int round = 0; round < 120; ++round) {
        std::promise<Calls> gone;
        auto calls = gone.get_future();
        const auto delay = std::chrono::microseconds(round % 40 * 1000);
        const auto result = spool_job_within(
            std::make_shared<StallingSpooler>("end_document", std::move(gone), delay), "Bar", "x",
            20ms);
        ASSERT_EQ(calls.wait_for(10s), std::future_status::ready);
        const Calls done = calls.get();
        if (result) {
            ++printed;
            EXPECT_TRUE(released(done) && !has(done, "cancel")) << round;
        } else if (result.error().ends_with("the job may still print")) {
            EXPECT_TRUE(released(done)) << round;
        } else {
            ++failed;
            EXPECT_TRUE(given_up(done)) << round << ": " << result.error();
        }
    }
    EXPECT_GT(printed, 0);
    EXPECT_GT(failed, 0);
}

TEST(SpoolJob, JobsBeyondTheThirtyTwoBitCountAreRefusedBeforeTheSpooler) {
    // Address space only: the pages are never touched, so nothing is allocated.
    constexpr std::uint64_t four_gib = std::uint64_t{1} << 32;
    const testing::ReservedMemory memory(four_gib);
    ASSERT_NE(memory.data(), nullptr);
    const char* bytes = memory.data();

    FakeSpooler refused;
    const auto result = spool_job(refused, "Receipt", std::string_view(bytes, four_gib));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "WritePrinter failed (sent 0 of 4294967296 bytes)");
    EXPECT_TRUE(refused.calls.empty());

    FakeSpooler largest;
    EXPECT_TRUE(spool_job(largest, "Receipt", std::string_view(bytes, four_gib - 1)));
    EXPECT_EQ(largest.write_size, four_gib - 1);

    // The bounded form refuses it before copying it for its thread.
    const auto bounded = spool_job_within(std::make_shared<FakeSpooler>(), "Receipt",
                                          std::string_view(bytes, four_gib), PRINT_TIME_BOUND);
    EXPECT_EQ(bounded.error(), "WritePrinter failed (sent 0 of 4294967296 bytes)");
}

} // namespace
} // namespace velquor
