// The printer commands against a private CUPS: the exact test page, its log entry, the list.
#include "app/commands.hpp"

#include "support/fake_desktop_app.hpp"
#include "support/private_cupsd.hpp"

#include <gtest/gtest.h>

#include <set>

namespace velquor::testing {
namespace {

class PrinterCommands : public ::testing::Test {
protected:
    PrinterCommands() {
        cupsd.use_in_environment();
        cupsd.add_capture_queue("Till");
    }

    PrivateCupsd cupsd;
    FakeDesktopApp shell;
};

TEST_F(PrinterCommands, TestPrintSendsExactlyTheTestPageAndLogsIt) {
    ASSERT_TRUE(test_print(shell, "Till"));
    EXPECT_EQ(cupsd.wait_for_jobs("Till", 1), std::vector<std::string>{test_print_job()});
    const LogEntry entry = shell.state.print_log.get().front();
    EXPECT_TRUE(entry.ok);
    EXPECT_EQ(entry.printer, "Till");
    EXPECT_EQ(entry.message, "Test print sent");
    ASSERT_EQ(shell.events().size(), 1u);
    EXPECT_EQ(shell.events()[0].name, "print-log");
}

TEST_F(PrinterCommands, PrintersAreListedAsTheSpoolerGivesThem) {
    cupsd.add_capture_queue("Kitchen");
    const auto printers = get_printers();
    ASSERT_TRUE(printers) << printers.error();
    EXPECT_EQ(std::set<std::string>(printers->begin(), printers->end()),
              (std::set<std::string>{"Kitchen", "Till"}));
}

} // namespace
} // namespace velquor::testing
