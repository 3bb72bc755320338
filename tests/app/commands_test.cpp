// The dispatcher's rules and the commands that need no print server.
#include "app/commands.hpp"

#include "core/identity.hpp"
#include "core/print_log.hpp"
#include "support/config_root.hpp"
#include "support/fake_desktop_app.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

namespace velquor::testing {
namespace {

struct Answer {
    bool handled = false;
    std::optional<std::string> resolved;
    std::optional<std::string> rejected;
};

Answer call(const std::shared_ptr<FakeDesktopApp>& shell, std::string name,
            nlohmann::json args = nlohmann::json::object()) {
    Answer answer;
    CommandCall command{std::move(name), std::move(args), shell,
                        [&](std::string json) { answer.resolved = std::move(json); },
                        [&](std::string json) {
                            answer.rejected = std::move(json);
                        }};
    answer.handled = dispatch_command(command);
    return answer;
}

class Commands : public ::testing::Test {
protected:
    std::shared_ptr<FakeDesktopApp> shell = std::make_shared<FakeDesktopApp>();
    ScratchFolder config;
    ScopedConfigRoot config_root{config.path()};
};

TEST_F(Commands, NamesMatchExactlyOrAreLeftUnanswered) {
    for (const char* name : {"Get_settings", "get_setting", "get_settingsx", " get_settings", ""}) {
        const Answer answer = call(shell, name);
        EXPECT_FALSE(answer.handled) << name;
        EXPECT_FALSE(answer.resolved || answer.rejected) << name;
    }
}

TEST_F(Commands, BadArgumentsAreRefusedBeforeAnythingRuns) {
    struct Case {
        const char* name;
        nlohmann::json args;
        std::string rejection;
    };
    const Case cases[] = {
        {"save_settings", {}, R"("command save_settings: argument settings is missing")"},
        {"save_settings",
         {{"settings", 5}},
         R"("command save_settings: argument settings is invalid: )"},
        {"save_settings",
         {{"settings", {{"port", "8080"}}}},
         R"("command save_settings: argument settings is invalid: )"},
        {"test_print", {}, R"("command test_print: argument printerName is missing")"},
        {"test_print",
         {{"printerName", nullptr}},
         R"("command test_print: argument printerName is not a string")"},
        {"test_print",
         {{"printer_name", "P"}},
         R"("command test_print: argument printerName is missing")"},
        {"broadcast_theme",
         {{"light", "true"}},
         R"("command broadcast_theme: argument light is not a boolean")"},
        {"set_autostart_enabled",
         {{"enabled", 1}},
         R"("command set_autostart_enabled: argument enabled is not a boolean")"},
    };
    for (const Case& c : cases) {
        const Answer answer = call(shell, c.name, c.args);
        EXPECT_TRUE(answer.handled);
        ASSERT_TRUE(answer.rejected) << c.name << " " << c.args;
        // Reader messages are the reader's own: only their start is fixed here.
        EXPECT_TRUE(c.rejection.ends_with('"') ? *answer.rejected == c.rejection
                                               : answer.rejected->starts_with(c.rejection))
            << *answer.rejected;
        EXPECT_FALSE(answer.resolved);
    }
    EXPECT_TRUE(shell->events().empty());
    EXPECT_TRUE(shell->state.print_log.get().empty());
    EXPECT_EQ(shell->state.settings.get(), Settings{});
    EXPECT_FALSE(std::filesystem::exists(config.path() / "com.velquor.desktop" / "settings.json"));
    EXPECT_FALSE(std::filesystem::exists(config.path() / "autostart"));
}

TEST_F(Commands, StateReadsAnswerTheStoredValues) {
    EXPECT_EQ(call(shell, "get_settings").resolved,
              R"({"default_printer":null,"network_access":false,"light_mode":false,"port":3535})");
    EXPECT_EQ(call(shell, "get_server_info").resolved,
              R"({"configured_port":3535,"port":null,"version":"0.3.0"})");
    EXPECT_EQ(call(shell, "get_logs").resolved, "[]");

    shell->state.settings.set(Settings{"Kassa \"1\"", true, true, 9000});
    shell->state.running_port.set(3535);
    for (const char* message : {"first", "second", "third"}) {
        push_log(*shell, true, "-", message);
    }
    EXPECT_EQ(
        call(shell, "get_settings").resolved,
        R"({"default_printer":"Kassa \"1\"","network_access":true,"light_mode":true,"port":9000})");
    EXPECT_EQ(call(shell, "get_server_info").resolved,
              R"({"configured_port":9000,"port":3535,"version":"0.3.0"})");
    const auto logs = nlohmann::ordered_json::parse(*call(shell, "get_logs").resolved);
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0]["message"], "third");
    EXPECT_EQ(logs[2]["message"], "first");
    EXPECT_EQ(logs[0].begin().key(), "time"); // record order: time, ok, printer, message
}

TEST_F(Commands, BroadcastThemeSendsEveryCallToThePages) {
    EXPECT_EQ(call(shell, "broadcast_theme", {{"light", false}}).resolved, "null");
    EXPECT_EQ(call(shell, "broadcast_theme", {{"light", false}}).resolved, "null");
    EXPECT_EQ(call(shell, "broadcast_theme", {{"light", true}}).resolved, "null");
    const std::vector<FakeDesktopApp::Event> expected = {
        {"theme-changed", "false"}, {"theme-changed", "false"}, {"theme-changed", "true"}};
    EXPECT_EQ(shell->events(), expected);
}

TEST_F(Commands, TestPageIsTheTextFourFeedsAndACut) {
    const std::string job = test_print_job();
    EXPECT_EQ(job, std::string(TEST_PAGE_TEXT) + "\n\n\n\n\x1d\x56\x41\x03");
}

TEST_F(Commands, FailedTestPrintIsLoggedAndReturnedWithTheSameText) {
    for (const char* printer : {"", "No Such Printer"}) {
        const Answer answer = call(shell, "test_print", {{"printerName", printer}});
        ASSERT_TRUE(answer.rejected) << printer;
        const LogEntry entry = shell->state.print_log.get().front();
        EXPECT_FALSE(entry.ok);
        EXPECT_EQ(entry.printer, printer);
        EXPECT_EQ(nlohmann::json(entry.message).dump(), *answer.rejected);
    }
    EXPECT_EQ(shell->events().size(), 2u);
}

TEST_F(Commands, LocalAddressIsDottedIpv4OrNull) {
    const Answer answer = call(shell, "get_local_ip");
    ASSERT_TRUE(answer.resolved);
    const auto value = nlohmann::json::parse(*answer.resolved);
    if (!value.is_null()) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        EXPECT_EQ(std::sscanf(value.get<std::string>().c_str(), "%u.%u.%u.%u", &a, &b, &c, &d), 4)
            << value;
    }
}

} // namespace
} // namespace velquor::testing
