// The control panel in the real web view, offscreen, against a fake native side: what init
// shows, which command each control calls, failures as red rows, the live log, the theme. Then
// with the real commands while the printer list cannot be read.
#include "support/file_contents.hpp"
#include "support/web_view_harness.hpp"
#include "ui/fake_native.hpp"

#include "app/settings_file.hpp"
#include "core/settings_json.hpp"
#include "support/environment.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace velquor::testing {
namespace {

using nlohmann::json;

// Helpers put in front of every script run in the page.
constexpr char PAGE_HELPERS[] = R"JS(
const byId = (id) => document.getElementById(id);
const until = async (test, what) => {
  for (let i = 0; i < 4000; i++) {
    const value = test();
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  throw "timed out waiting for " + what;
};
const rows = () => [...document.querySelectorAll("#log .log-entry")].map((row) => [
  row.classList.contains("err") ? "err" : "ok",
  row.querySelector(".printer").textContent,
  row.querySelector(".msg").textContent,
]);
const visible = (id) => !byId(id).classList.contains("hidden") && byId(id).offsetParent !== null;
const snapshot = () => ({
  light: document.body.classList.contains("light"),
  themeButton: byId("theme-btn").textContent,
  pill: byId("status-pill").className,
  status: byId("status-text").textContent,
  endpoint: visible("endpoint") ? byId("endpoint").textContent : null,
  networkEndpoint: visible("endpoint-network") ? byId("endpoint-network").textContent : null,
  port: byId("port-input").value,
  printers: [...byId("printer-select").options].map((option) => option.value),
  selected: byId("printer-select").value,
  autostart: byId("autostart-toggle").checked,
  autostartUsable: !byId("autostart-toggle").disabled,
  rows: rows(),
});
)JS";

// Parsed from text so the entry carries a JSON number rather than a string; row times are checked
// only by their hh:mm:ss shape.
constexpr char ENTRY_TIME[] = "1781020800000";

// The stored settings the fake returns and the saves are compared with. update replaces only the
// keys given, so settings({{"port", 9000}}) keeps the other three defaults.
json settings(json overrides = json::object()) {
    json value = {{"default_printer", "Receipt"},
                  {"network_access", false},
                  {"light_mode", false},
                  {"port", 9100}};
    value.update(overrides);
    return value;
}

// configured is the saved port and port is the one the server listens on, or null when it did not
// start. The page's status line and endpoint use both, as the start-state cases show.
json server_info(json port, int configured = 9100) {
    return {{"configured_port", configured}, {"port", std::move(port)}, {"version", "0.3.0"}};
}

// One log entry in the shape the page receives both from get_logs and from print-log events.
json log_entry(bool ok, std::string printer, std::string message) {
    return {{"time", json::parse(ENTRY_TIME)},
            {"ok", ok},
            {"printer", std::move(printer)},
            {"message", std::move(message)}};
}

// Each test owns a FakeNative that answers the page's shell.invoke commands and records every call
// with its arguments. The harness is made only in open, so a test can change answers before the
// page loads.
class ControlPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every command succeeds by default. get_local_ip is answered but, with network_access
        // false, never asked for.
        native.answers = {
            {"get_settings", {true, settings()}},
            {"get_printers", {true, {"Office", "Receipt"}}},
            {"get_server_info", {true, server_info(9100)}},
            {"get_autostart_status",
             {true, {{"enabled", true}, {"requiresApproval", false}, {"supported", true}}}},
            {"get_logs", {true, json::array({log_entry(true, "Receipt", "Print OK (12 bytes)")})}},
            {"get_local_ip", {true, "192.168.1.20"}},
            {"save_settings", {true, nullptr}},
            {"set_autostart_enabled",
             {true, {{"enabled", false}, {"requiresApproval", false}, {"supported", true}}}},
            {"test_print", {true, nullptr}},
            {"get_readme", {true, "# Manual"}},
            {"ping", {true, nullptr}},
        };
    }

    // Loads the page and waits until init has shown `rows` log rows and listens to events.
    void open(int rows = 1) {
        // The page's commands go to this fixture's fake. Answers changed after open still reach
        // later calls, as the refresh check relies on.
        harness = std::make_unique<WebViewHarness>(native.shell_handlers());
        ASSERT_TRUE(harness->start());
        ASSERT_TRUE(harness->wait_loaded("main"));
        // Counting rows waits for init's log to land. The ping then waits for one more full round
        // trip through the native side.
        const JsResult ready = page("await until(() => rows().length >= " + std::to_string(rows) +
                                    ", 'init'); await window.shell.invoke('ping'); return true;");
        ASSERT_TRUE(ready.ok) << ready.json;
    }

    JsResult page(const std::string& body, std::string_view label = "main") {
        // The helpers are prepended to every body, so each script can use byId, until, rows and
        // snapshot.
        return harness->eval(label, PAGE_HELPERS + body);
    }

    // Runs `body` and returns the value it gives as JSON.
    json value(const std::string& body, std::string_view label = "main") {
        const JsResult result = page(body, label);
        EXPECT_TRUE(result.ok) << result.json;
        // A failed script counts as a test failure and gives null JSON. The comparison after it
        // then fails instead of the parse throwing.
        return result.ok ? json::parse(result.json) : json();
    }

    json snapshot() { return value("return snapshot();"); }

    // Waits until the page has added `count` rows in all, then gives the top row.
    json top_row_after(std::size_t count) {
        // until returns the rows array once the count is reached. New rows go on top, so [0] is
        // the newest.
        return value("return (await until(() => rows().length >= " + std::to_string(count) +
                     " && rows(), 'a new row'))[0];");
    }

    bool wait_for_calls(std::string_view name, std::size_t count) {
        // False means the fake never saw that many calls within wait_until's limit.
        return wait_until([&] { return native.calls_of(name).size() >= count; });
    }

    FakeNative native;
    std::unique_ptr<WebViewHarness> harness;
};

TEST_F(ControlPanelTest, InitFillsEveryFieldFromTheCommands) {
    // Markup and quotes in both fields check that rows are written as text. The first entry
    // becomes the top row.
    native.answers["get_logs"].value = json::array({
        log_entry(false, R"(<b>Bar</b> & "Co")", R"(<img src=x onerror="window.pwned=1">)"),
        log_entry(true, "Receipt", "Print OK (12 bytes)"),
    });
    // Two log entries, so open waits for two rows.
    open(2);

    const json expected = {
        {"light", false},
        {"themeButton", "☀️"},
        {"pill", "status-pill online"},
        {"status", "Running · port 9100 · v0.3.0"},
        {"endpoint", "http://localhost:9100/print"},
        {"networkEndpoint", nullptr},
        {"port", "9100"},
        {"printers", {"", "Office", "Receipt"}},
        {"selected", "Receipt"},
        {"autostart", true},
        {"autostartUsable", true},
        {"rows",
         {{"err", R"(<b>Bar</b> & "Co")", R"(<img src=x onerror="window.pwned=1">)"},
          {"ok", "Receipt", "Print OK (12 bytes)"}}},
    };
    EXPECT_EQ(snapshot(), expected);
    // Texts stay texts: no element was made from them.
    EXPECT_EQ(value("return document.querySelectorAll('#log span *').length;"), 0);
    // The placeholder option has an empty value and this text.
    EXPECT_EQ(value("return byId('printer-select').options[0].textContent;"), "— select printer —");
    // Only the shape of the time is checked, since the local time zone decides its digits.
    EXPECT_EQ(value("return /^\\d\\d:\\d\\d:\\d\\d$/.test(rows().length && "
                    "document.querySelector('#log .time').textContent);"),
              true);
    // With network access off, the page never asks for the local address.
    EXPECT_TRUE(native.calls_of("get_local_ip").empty());
    // Once rows exist, the empty-log placeholder is gone.
    EXPECT_EQ(value("return document.querySelector('.log-empty');"), nullptr);
}

TEST_F(ControlPanelTest, StartStatesOfServerNetworkAndFailedCommands) {
    // Each case replaces some default answers and checks only the snapshot fields it names.
    struct Case {
        std::string name;
        std::map<std::string, FakeAnswer> answers;
        json expected; // the snapshot fields to check
    };
    // The row init adds when the server has no port: configured 9000 with port null.
    const std::string not_started =
        "Server could not start: port 9000 is unavailable. Pick a different port below and save.";
    const Case cases[] = {
        {"fall-back server on 3535",
         {{"get_settings", {true, settings({{"port", 9000}})}},
          {"get_server_info", {true, server_info(3535, 9000)}}},
         {{"pill", "status-pill online"},
          {"status", "Running · port 3535 · v0.3.0"},
          {"endpoint", "http://localhost:3535/print"},
          {"port", "9000"}}},
        {"no server",
         {{"get_settings", {true, settings({{"port", 9000}})}},
          {"get_server_info", {true, server_info(nullptr, 9000)}}},
         {{"pill", "status-pill offline"},
          {"status", "Not running — port 9000 unavailable"},
          {"endpoint", "http://localhost:9000/print"},
          {"rows", {{"err", "-", not_started}, {"ok", "Receipt", "Print OK (12 bytes)"}}}}},
        {"server info fails",
         {{"get_server_info", FakeAnswer::fail("no state")}},
         {{"pill", "status-pill offline"},
          {"status", "Offline"},
          {"endpoint", "http://localhost:3535/print"},
          {"port", ""}}},
        {"network access with a known address",
         {{"get_settings", {true, settings({{"network_access", true}})}}},
         {{"endpoint", nullptr}, {"networkEndpoint", "http://192.168.1.20:9100/print"}}},
        {"network access without an address",
         {{"get_settings", {true, settings({{"network_access", true}})}},
          {"get_local_ip", {true, nullptr}}},
         {{"endpoint", "http://localhost:9100/print"}, {"networkEndpoint", nullptr}}},
        {"saved printer no longer installed, light theme",
         {{"get_settings", {true, settings({{"default_printer", "Gone"}, {"light_mode", true}})}}},
         {{"selected", ""}, {"light", true}, {"themeButton", "🌙"}}},
        {"settings, printers and autostart fail",
         {{"get_settings", FakeAnswer::fail("x")},
          {"get_printers", FakeAnswer::fail("failed to list printers: no CUPS")},
          {"get_autostart_status", FakeAnswer::fail("x")}},
         {{"light", false},
          {"printers", {""}},
          {"port", "9100"},
          {"autostartUsable", false},
          {"rows",
           {{"err", "-", "Failed to load printer list: failed to list printers: no CUPS"},
            {"ok", "Receipt", "Print OK (12 bytes)"}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp restores the default answers before each case. open then replaces the harness, so
        // each case gets a fresh page.
        SetUp();
        for (const auto& [name, answer] : c.answers) {
            native.answers[name] = answer;
        }
        // Drops the calls the previous case's page made.
        native.calls.clear();
        // Cases that list rows wait for that many; the others wait for the single default row.
        open(c.expected.contains("rows") ? c.expected["rows"].size() : 1);
        const json shown = snapshot();
        // The key in the message shows which field differs.
        for (const auto& [key, expected] : c.expected.items()) {
            EXPECT_EQ(shown[key], expected) << key;
        }
        // The label and IP text are checked only in the case where the network endpoint is
        // expected to show.
        if (c.expected.contains("networkEndpoint") && c.expected["networkEndpoint"].is_string()) {
            EXPECT_EQ(
                value(
                    "return [byId('network-label').textContent, byId('network-ip').textContent];"),
                json({"Network access enabled", "This machine's IP: 192.168.1.20"}));
        }
    }
}

TEST_F(ControlPanelTest, EachControlCallsItsCommandWithItsArguments) {
    open();

    // Save: the whole settings object, with the selection as the default printer.
    page("byId('printer-select').value = 'Office'; byId('save-btn').click();");
    // Two rows: init's default and the save's.
    EXPECT_EQ(top_row_after(2), json({"ok", "Office", "Default printer saved"}));
    EXPECT_EQ(native.calls_of("save_settings").back(),
              json({{"settings", settings({{"default_printer", "Office"}})}}));

    // Save with the placeholder: null, and the row names no printer.
    page("byId('printer-select').value = ''; byId('save-btn').click();");
    // The placeholder's empty value is sent as null, so the row shows "-".
    EXPECT_EQ(top_row_after(3), json({"ok", "-", "Default printer saved"}));
    EXPECT_EQ(native.calls_of("save_settings").back()["settings"]["default_printer"], nullptr);

    // Test print: refused without a selection, else the selected printer (not the saved one).
    page("byId('test-btn').click();");
    // The refusal happens in the page, so no test_print call reaches the fake.
    EXPECT_EQ(top_row_after(4), json({"err", "-", "Select a printer before running a test print"}));
    EXPECT_TRUE(native.calls_of("test_print").empty());
    page("byId('printer-select').value = 'Receipt'; byId('test-btn').click();");
    ASSERT_TRUE(wait_for_calls("test_print", 1));
    EXPECT_EQ(native.calls_of("test_print")[0], json({{"printerName", "Receipt"}}));

    // Refresh keeps a selection that is still listed.
    native.answers["get_printers"].value = {"Kitchen", "Receipt"};
    page("byId('refresh-btn').click();");
    // Three options: the placeholder and both printers. Receipt is still listed, so it stays
    // selected.
    EXPECT_EQ(value("await until(() => byId('printer-select').options.length === 3, 'list');"
                    "return [snapshot().printers, snapshot().selected];"),
              json({{"", "Kitchen", "Receipt"}, "Receipt"}));

    // Theme: saved with the settings as they stand now, then broadcast.
    page("byId('theme-btn').click();");
    ASSERT_TRUE(wait_for_calls("broadcast_theme", 1));
    // The current selection, Receipt, is not sent. The theme save carries the stored settings,
    // whose default_printer became null in the placeholder save, plus the new light_mode.
    EXPECT_EQ(native.calls_of("save_settings").back(),
              json({{"settings", settings({{"default_printer", nullptr}, {"light_mode", true}})}}));
    EXPECT_EQ(native.calls_of("broadcast_theme")[0], json({{"light", true}}));
    EXPECT_EQ(value("return [snapshot().light, snapshot().themeButton];"), json({true, "🌙"}));

    // Launch at login.
    page("byId('autostart-toggle').click();");
    // The argument is the toggled state, false, and the row reports it as disabled.
    EXPECT_EQ(top_row_after(5), json({"ok", "-", "Launch at login disabled"}));
    EXPECT_EQ(native.calls_of("set_autostart_enabled")[0], json({{"enabled", false}}));
    EXPECT_EQ(snapshot()["autostart"], false);

    // Manual.
    page("byId('manual-btn').click();");
    ASSERT_TRUE(wait_for_calls("open_manual", 1));
    // The call is recorded, and a second page then loads under the label manual.
    EXPECT_TRUE(harness->wait_loaded("manual"));
}

TEST_F(ControlPanelTest, SavesAlwaysCarryTheWholeStoredSettingsInOrder) {
    // Settings unread at start: the save reads them first rather than send one key, which the
    // native side would complete with defaults (port 3535, network access off).
    native.answers["get_settings"] = FakeAnswer::fail("busy");
    // With get_settings failing, init has no stored settings to build on.
    open();
    // The next read succeeds, so the save can fetch the whole object first.
    native.answers["get_settings"] = {true, settings()};
    page("byId('printer-select').value = 'Office'; byId('save-btn').click();");
    EXPECT_EQ(top_row_after(2), json({"ok", "Office", "Default printer saved"}));
    EXPECT_EQ(native.calls_of("save_settings").back(),
              json({{"settings", settings({{"default_printer", "Office"}})}}));

    // Two saves started together: the second builds on the first instead of undoing it.
    page("byId('printer-select').value = 'Receipt'; byId('save-btn').click(); "
         "byId('theme-btn').click();");
    // Three saves in all: the first one above and these two.
    ASSERT_TRUE(wait_for_calls("save_settings", 3));
    // The last payload holds both changes. Receipt is already the default, so only light_mode
    // differs from settings().
    EXPECT_EQ(native.calls_of("save_settings").back(),
              json({{"settings", settings({{"light_mode", true}})}}));
}

TEST_F(ControlPanelTest, PortSaveChecksTheNumberAndShowsTheNewPort) {
    open();
    std::size_t count = 1;
    // Empty, zero, above 65535, negative and non-numeric inputs, each refused in the page.
    for (const char* bad : {"", "0", "70000", "-5", "abc"}) {
        SCOPED_TRACE(bad);
        page(std::string("byId('port-input').value = '") + bad +
             "'; byId('port-save-btn').click();");
        // Each refusal adds one row, so count tracks the total.
        EXPECT_EQ(top_row_after(++count),
                  json({"err", "-", "Enter a valid port number (1-65535)"}));
    }
    // No refused port reached the native side.
    EXPECT_TRUE(native.calls_of("save_settings").empty());

    // A fraction saves its whole part; the page then shows where the server really listens.
    native.answers["get_server_info"].value = server_info(8080, 8080);
    page("byId('port-input').value = '8080.9'; byId('port-save-btn').click();");
    EXPECT_EQ(top_row_after(++count), json({"ok", "-", "Port changed to 8080 — server restarted"}));
    // [0] because this is the first save to reach the fake; 8080.9 was sent as 8080.
    EXPECT_EQ(native.calls_of("save_settings")[0],
              json({{"settings", settings({{"port", 8080}})}}));
    const json shown = snapshot();
    // The input shows the whole number, not the text that was typed.
    EXPECT_EQ(shown["port"], "8080");
    EXPECT_EQ(shown["pill"], "status-pill online");
    EXPECT_EQ(shown["status"], "Running · port 8080 · v0.3.0");
    EXPECT_EQ(shown["endpoint"], "http://localhost:8080/print");

    // Saving the stored port again restarts nothing: the page says where the server still is.
    native.answers["get_server_info"].value = server_info(3535, 8080);
    // The input still reads 8080, the port that is already stored.
    page("byId('port-save-btn').click();");
    EXPECT_EQ(
        top_row_after(++count),
        json(
            {"err", "-",
             "Server not restarted: port 8080 is already saved and the server runs on port 3535"}));
    // The status shows the port the server reports, not the saved one.
    EXPECT_EQ(snapshot()["status"], "Running · port 3535 · v0.3.0");
}

TEST_F(ControlPanelTest, FailuresBecomeRedRowsAndControlsGoBackNeverADialog) {
    open();
    // Any dialog would be counted here instead of shown.
    page("window.dialogs = 0; for (const name of ['alert', 'confirm', 'prompt']) "
         "window[name] = () => { window.dialogs++; };");
    const std::string denied = "failed to save settings: Permission denied (os error 13)";
    // From here every command fails. The save error text is shared by save, port and network
    // toggle, which all go through save_settings.
    native.answers["save_settings"] = FakeAnswer::fail(denied);
    native.answers["set_autostart_enabled"] = FakeAnswer::fail("failed to open autostart folder");
    native.answers["open_manual"] = FakeAnswer::fail("cannot build window");
    native.answers["test_print"] = FakeAnswer::fail("printer \"Office\" not found");

    struct Case {
        std::string action;
        json row;
    };
    const Case cases[] = {
        {"byId('save-btn').click();", {"err", "-", "Failed to save: " + denied}},
        {"byId('port-input').value = '9200'; byId('port-save-btn').click();",
         {"err", "-", "Failed to change port: " + denied}},
        {"byId('autostart-toggle').click();",
         {"err", "-", "Failed to update startup setting: failed to open autostart folder"}},
        {"byId('network-toggle').click();",
         {"err", "-", "Failed to update network setting: " + denied}},
        {"byId('manual-btn').click();", {"err", "-", "Failed to open manual: cannot build window"}},
    };
    // Starts at the one row init shows.
    std::size_t count = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        page(c.action);
        EXPECT_EQ(top_row_after(++count), c.row);
    }
    const json shown = snapshot();
    // After each failure the controls are back where they were: port 9100, autostart on, network
    // toggle off.
    EXPECT_EQ(shown["port"], "9100");
    EXPECT_EQ(shown["autostart"], true);
    EXPECT_EQ(value("return byId('network-toggle').checked;"), false);

    // The theme fails silently and keeps the new look; the test print leaves the log to the
    // native side's own entry.
    page("byId('theme-btn').click(); byId('printer-select').value = 'Office'; "
         "byId('test-btn').click();");
    ASSERT_TRUE(wait_for_calls("test_print", 1));
    // Four saves: the three failed ones above and the theme's.
    ASSERT_TRUE(wait_for_calls("save_settings", 4));
    // The ping lets the page finish handling both answers. The row count stays at count because
    // neither action added a row.
    EXPECT_EQ(value("await window.shell.invoke('ping'); return [snapshot().light, rows().length, "
                    "window.dialogs];"),
              json({true, count, 0}));
    // A failed save sends no broadcast.
    EXPECT_TRUE(native.calls_of("broadcast_theme").empty());
}

TEST_F(ControlPanelTest, PrintLogEventsGoOnTopAndTheListKeeps200Rows) {
    open();
    // Sent to every page the harness has open, as the native side's events are; the markup must
    // show as text.
    harness->core().emit_to_all("print-log", log_entry(false, "Kitchen", "<i>jam</i>").dump());
    EXPECT_EQ(top_row_after(2), json({"err", "Kitchen", "<i>jam</i>"}));

    // 205 more events push the total past the 200-row limit.
    for (int i = 0; i < 205; ++i) {
        harness->core().emit_to_all("print-log",
                                    log_entry(true, "Receipt", "job " + std::to_string(i)).dump());
    }
    // Newest on top, so job 204 is row 0 and job 5 is row 199. Jobs 0 to 4 and the two earlier
    // rows were dropped, and no empty placeholder came back.
    EXPECT_EQ(value("await until(() => rows()[0][2] === 'job 204', 'last event');"
                    "const all = rows(); return [all.length, all[199][2], "
                    "document.querySelectorAll('.log-empty').length];"),
              json({200, "job 5", 0}));
}

TEST_F(ControlPanelTest, ThemeSwitchChangesBothPages) {
    open();
    page("byId('manual-btn').click();");
    ASSERT_TRUE(harness->wait_loaded("manual"));
    const std::string manual_light = "return document.body.classList.contains('light');";
    // The manual opens in the dark theme the main page has.
    EXPECT_EQ(value(manual_light, "manual"), false);

    page("byId('theme-btn').click();");
    // The manual waits for the change that the click on the main page broadcasts.
    EXPECT_EQ(value("return await until(() => document.body.classList.contains('light'), 'light');",
                    "manual"),
              true);
    page("byId('theme-btn').click();");
    EXPECT_EQ(value("return await until(() => !document.body.classList.contains('light'), 'dark');",
                    "manual"),
              true);
    // One broadcast per click, in click order.
    EXPECT_EQ(native.calls_of("broadcast_theme"),
              std::vector<json>({{{"light", true}}, {{"light", false}}}));
}

// The options of the printer list as value and text, and the log rows' messages.
constexpr char OUTAGE_HELPERS[] = R"JS(
const messages = () => rows().map((row) => row[2]);
const options = () => [...byId("printer-select").options].map((o) => [o.value, o.textContent]);
)JS";

// The saved printer stays selectable and selected while the list cannot be read, so a Save in
// that moment keeps it in the file.
class PrinterOutage : public ::testing::Test {
protected:
    // Writes stored to the settings file and seeds the app state with it. The page then runs on
    // the real command dispatcher, so printer listing really goes to the CUPS socket set below.
    void open(const Settings& stored) {
        // Resolved while XDG_CONFIG_HOME points at the scratch folder.
        auto path = settings_path();
        ASSERT_TRUE(path);
        path_ = *path;
        // The file starts as the pretty JSON of stored, which the last check compares with
        // exactly.
        ASSERT_TRUE(write_settings_file(path_, settings_to_pretty_json(stored)));
        ShellHandlers handlers;
        handlers.state = std::make_shared<AppState>();
        handlers.state->settings.set(stored);
        handlers.command = dispatch_command;
        harness = std::make_unique<WebViewHarness>(std::move(handlers));
        ASSERT_TRUE(harness->start());
        ASSERT_TRUE(harness->wait_loaded("main"));
    }

    json value(const std::string& body) {
        // Both helper sets are prepended; messages and options use rows and byId from the first.
        const JsResult result =
            harness->eval("main", std::string(PAGE_HELPERS) + OUTAGE_HELPERS + body);
        EXPECT_TRUE(result.ok) << result.json;
        return result.ok ? json::parse(result.json) : json();
    }

    // Members are built in order: the scratch folder first, then the variables that point into it.
    // They are destroyed in reverse, so the variables are restored before the folder goes.
    ScratchFolder config;
    ScopedEnv config_home{"XDG_CONFIG_HOME", config.path().string()};
    // No CUPS server answers at this socket: every printer list fails.
    ScopedEnv cups{"CUPS_SERVER", (config.path() / "no-cups.sock").string()};
    // Set in open from settings_path, for the final file check.
    std::filesystem::path path_;
    std::unique_ptr<WebViewHarness> harness;
};

TEST_F(PrinterOutage, StartAndRefreshKeepTheSavedPrinterAndSaveKeepsItInTheFile) {
    const Settings stored{"Till", false, false, 9100};
    open(stored);
    // The row init adds, naming the socket path that CUPS_SERVER points at.
    const std::string failed = "Failed to load printer list: failed to list printers: cannot "
                               "connect to CUPS at " +
                               (config.path() / "no-cups.sock").string();
    // The placeholder and the saved printer, marked not found because the list could not be read.
    const json kept = json::array(
        {json::array({"", "— select printer —"}), json::array({"Till", "Till (not found)"})});
    // json(failed).dump() quotes and escapes the text, so it reads as a JavaScript string literal.
    EXPECT_EQ(value("await until(() => messages().includes(" + json(failed).dump() +
                    "), 'init'); return [options(), byId('printer-select').value];"),
              json::array({kept, "Till"}));

    // ⟳ during the outage, then Save: the file still names the printer.
    EXPECT_EQ(value("const before = messages().length; byId('refresh-btn').click();"
                    "await until(() => messages().length > before, 'refresh');"
                    "byId('save-btn').click();"
                    "await until(() => messages()[0] === 'Default printer saved', 'save');"
                    "return [options(), byId('printer-select').value];"),
              json::array({kept, "Till"}));
    // The save wrote Till back, so the file is unchanged.
    EXPECT_EQ(file_contents(path_), settings_to_pretty_json(stored));
}

} // namespace
} // namespace velquor::testing
