#include "printer/spool_job.hpp"

#include "support/reserved_memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace velquor {
namespace {

// Records the steps and fails the one it is told to.
class FakeSpooler final : public platform::Spooler {
public:
    std::string fail_at;
    std::optional<std::uint32_t> taken; // what the write reports; the whole job when unset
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
    bool write(const char*, std::uint32_t size, std::uint32_t& written) override {
        write_size = size;
        written = taken.value_or(size);
        return step("write");
    }
    void end_page() override { calls.emplace_back("end_page"); }
    void end_document() override { calls.emplace_back("end_document"); }
    void close_printer() override { calls.emplace_back("close"); }

private:
    bool step(const char* name) {
        calls.emplace_back(name);
        return fail_at != name;
    }
};

using Calls = std::vector<std::string>;
const Calls ALL_STEPS = {"open",     "start_document", "start_page", "write",
                         "end_page", "end_document",   "close"};

TEST(SpoolJob, FailingStepsEndAndCloseWhatWasOpened) {
    const struct {
        std::string fail_at;
        std::optional<std::uint32_t> taken;
        std::string error;
        Calls calls;
    } cases[] = {
        {"", std::nullopt, "", ALL_STEPS},
        {"open", std::nullopt, "printer \"Bar: \" not found", {"open"}},
        {"start_document",
         std::nullopt,
         "StartDocPrinter failed",
         {"open", "start_document", "close"}},
        {"start_page",
         std::nullopt,
         "StartPagePrinter failed",
         {"open", "start_document", "start_page", "end_document", "close"}},
        {"write", 0, "WritePrinter failed (sent 0 of 5 bytes)", ALL_STEPS},
        {"write", 2, "WritePrinter failed (sent 2 of 5 bytes)", ALL_STEPS},
        // A write that claims success but took less is a failure too.
        {"", 3, "WritePrinter failed (sent 3 of 5 bytes)", ALL_STEPS},
    };
    for (const auto& c : cases) {
        FakeSpooler spooler;
        spooler.fail_at = c.fail_at;
        spooler.taken = c.taken;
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
}

} // namespace
} // namespace velquor
