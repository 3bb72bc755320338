#include "printer/port_output.hpp"

#include "platform/os_error.hpp"
#include "printer/raw_print.hpp"

#include <gtest/gtest.h>

namespace velquor {
namespace {

// Answers each write with the next scripted result and records how many bytes each was offered.
class FakeDevice final : public platform::PortDevice {
public:
    explicit FakeDevice(std::vector<std::expected<std::size_t, std::string>> answers)
        : answers_(std::move(answers)) {}
    std::vector<std::size_t> offered;

    std::expected<std::size_t, std::string> write(std::string_view bytes) override {
        offered.push_back(bytes.size());
        return answers_.at(offered.size() - 1);
    }

private:
    std::vector<std::expected<std::size_t, std::string>> answers_;
};

TEST(PortOutput, WriteLoop) {
    using Answers = std::vector<std::expected<std::size_t, std::string>>;
    const std::unexpected<std::string> io_error("Input/output error (os error 5)");
    const struct {
        std::string job;
        Answers answers;
        std::string error;
        std::vector<std::size_t> offered;
    } cases[] = {
        {"abcdef", {6}, "", {6}},
        {"abcdef", {2, 1, 3}, "", {6, 4, 3}},
        {"abcdef", {2, 0}, "failed to write to port COM1: failed to write whole buffer", {6, 4}},
        {"abcdef",
         {3, io_error},
         "failed to write to port COM1: Input/output error (os error 5)",
         {6, 3}},
        // The first write goes out even for an empty job, and taking nothing is an error.
        {"", {0}, "failed to write to port COM1: failed to write whole buffer", {0}},
    };
    for (const auto& c : cases) {
        FakeDevice device(c.answers);
        const auto result = write_to_port(device, "COM1", c.job);
        EXPECT_EQ(result ? "" : result.error(), c.error);
        EXPECT_EQ(device.offered, c.offered);
    }
}

TEST(PortOutput, MissingPortsGiveTheOpenErrorOfAMissingFile) {
    // The system's text for a file that cannot be found, code 2 on every system.
    const std::string not_found = platform::os_error_text(2);
    const struct {
        std::string_view printer;
        std::string error;
    } cases[] = {
        {"COM0", "failed to open port COM0: " + not_found},
        {"lpt0::", "failed to open port lpt0: " + not_found},
        {"LPT99:", "failed to open port LPT99: " + not_found},
        {"com98765432109876543210", "failed to open port com98765432109876543210: " + not_found},
    };
    for (const auto& c : cases) {
        const auto result = print_raw(c.printer, "\x1b@");
        ASSERT_FALSE(result) << c.printer;
        EXPECT_EQ(result.error(), c.error);
    }
}

} // namespace
} // namespace velquor
