// The shell in the real web view: the command channel, events, origins, grants, navigation.
#include "support/web_view_harness.hpp"

#include "app/commands.hpp"
#include "app/tray.hpp"
#include "shell/page_bridge.hpp"
#include "shell/shell_window.hpp"

#include <QDesktopServices>
#include <QUrl>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace velquor::testing {
namespace {

// A command handler that answers a few made-up commands and counts the calls it saw.
struct EchoCommands {
    std::shared_ptr<int> calls = std::make_shared<int>(0);

    std::function<bool(CommandCall&)> handler() {
        return [calls = calls](CommandCall& call) {
            if (call.name == "echo") {
                ++*calls;
                call.resolve(call.args.dump());
            } else if (call.name == "fail") {
                ++*calls;
                call.reject("\"it failed\"");
            } else {
                return false;
            }
            return true;
        };
    }
};

class WebViewTest : public ::testing::Test {
protected:
    WebViewHarness& start(ShellHandlers handlers = {}) {
        if (!handlers.command) {
            handlers.command = commands.handler();
        }
        harness = std::make_unique<WebViewHarness>(std::move(handlers));
        EXPECT_TRUE(harness->start());
        EXPECT_TRUE(harness->wait_loaded("main"));
        return *harness;
    }

    EchoCommands commands;
    std::unique_ptr<WebViewHarness> harness;
};

TEST_F(WebViewTest, CommandsResolveAndRejectWithTheirJson) {
    auto& shell = start();
    struct Case {
        std::string script;
        JsResult expected;
    };
    const Case cases[] = {
        {"return await window.shell.invoke('echo', {a: [1, 'x'], b: null});",
         {true, R"({"a":[1,"x"],"b":null})"}},
        {"return await window.shell.invoke('echo');", {true, "{}"}},
        {"return await window.shell.invoke('fail', {});", {false, "\"it failed\""}},
        {"return await window.shell.invoke('Echo', {});", {false, "\"command Echo not found\""}},
        {"return await window.shell.invoke('echo', 5);",
         {false, "\"the arguments of echo must be a JSON object\""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell.eval("main", c.script), c.expected) << c.script;
    }
    EXPECT_EQ(*commands.calls, 3);
}

TEST_F(WebViewTest, PageOfAnotherOriginIsRefusedBeforeAnyCommandRuns) {
    start();
    // A page outside the app scheme that still got a channel: every call is refused.
    QWebEnginePage foreign(harness->core().profile());
    harness->core().attach_bridge(&foreign, "main");
    foreign.setHtml(QStringLiteral("<html><body>elsewhere</body></html>"),
                    QUrl(QStringLiteral("http://127.0.0.1:9/")));
    ASSERT_TRUE(harness->wait_loaded(&foreign));
    const std::string refused = "\"calls from this page's origin are not allowed\"";
    EXPECT_EQ(harness->eval(&foreign, "return await window.shell.invoke('echo', {});"),
              (JsResult{false, refused}));
    EXPECT_EQ(harness->eval(&foreign, "return await window.shell.listen('print-log', () => {});"),
              (JsResult{false, refused}));
    EXPECT_EQ(*commands.calls, 0);
}

TEST_F(WebViewTest, EventsReachEveryListeningPageFromAnyThread) {
    auto& shell = start();
    ASSERT_TRUE(shell.core().build_window(WindowDefinition{
        .label = "manual", .page = "manual.html", .title = "m", .width = 400, .height = 300}));
    ASSERT_TRUE(shell.wait_loaded("manual"));
    const std::string listen =
        "window.got = []; await window.shell.listen('print-log', e => window.got.push(e));"
        "return true;";
    ASSERT_TRUE(shell.eval("main", listen).ok);
    ASSERT_TRUE(shell.eval("manual", listen).ok);

    std::thread server_thread(
        [target = shell.app()] { target->emit_event("print-log", R"({"ok":true,"n":1})"); });
    server_thread.join();
    // From the GUI thread an event goes out at once; the one from the other thread was queued.
    shell.app()->emit_event("print-log", "false");

    const std::string read =
        "while (window.got.length < 2) await new Promise(r => setTimeout(r, 5));"
        "return window.got;";
    const std::string expected =
        R"([{"event":"print-log","payload":false},{"event":"print-log","payload":{"ok":true,"n":1}}])";
    EXPECT_EQ(shell.eval("main", read), (JsResult{true, expected}));
    EXPECT_EQ(shell.eval("manual", read), (JsResult{true, expected}));
}

TEST_F(WebViewTest, PageCannotBreakItsOwnChannel) {
    auto& shell = start();
    // A second channel on the same transport, as a page with its own qwebchannel.js would make
    // it: taking over the message handler fails, and a stray init answer is dropped.
    EXPECT_EQ(shell.eval("main", R"JS(
        const transport = window.qt.webChannelTransport;
        let taken = true;
        try { transport.onmessage = () => {}; taken = transport.onmessage.length === 0; }
        catch (e) { taken = false; }
        transport.send(JSON.stringify({ type: 3, id: 424242 }));
        try { window.qt = null; } catch (e) {}
        try { window.shell = null; } catch (e) {}
        try { window.shell.invoke = null; } catch (e) {}
        await new Promise(r => setTimeout(r, 50));
        return [taken, typeof QWebChannel, window.qt !== null];)JS"),
              (JsResult{true, R"([false,"undefined",true])"}));
    EXPECT_EQ(shell.eval("main", "return await window.shell.invoke('echo', {still: 'works'});"),
              (JsResult{true, R"({"still":"works"})"}));
}

TEST_F(WebViewTest, DeeplyNestedArgumentsAreRefusedWithoutACrash) {
    auto& shell = start();
    auto* bridge = shell.core().window("main")->page()->findChild<PageBridge*>();
    ASSERT_NE(bridge, nullptr);
    const auto emit_nested = [&](std::size_t depth) {
        const std::string args = R"({"event":"deep","payload":)" + std::string(depth, '[') +
                                 std::string(depth, ']') + "}";
        return bridge->invoke(QStringLiteral("shell:event.emit"), QString::fromStdString(args))
            .toStdString();
    };
    EXPECT_EQ(emit_nested(100), R"({"ok":true,"value":null})");
    EXPECT_EQ(emit_nested(200000),
              R"({"ok":false,"error":"the arguments of shell:event.emit are nested too deeply"})");
}

TEST_F(WebViewTest, BuiltinOperationsFollowTheWindowGrants) {
    auto& shell = start();
    ASSERT_TRUE(shell.core().build_window(WindowDefinition{
        .label = "manual", .page = "manual.html", .title = "M", .width = 400, .height = 300}));
    ASSERT_TRUE(shell.core().build_window(WindowDefinition{
        .label = "other", .page = "manual.html", .title = "O", .width = 400, .height = 300}));
    ASSERT_TRUE(shell.wait_loaded("manual"));
    ASSERT_TRUE(shell.wait_loaded("other"));
    const auto op = [&](std::string_view label, const std::string& operation) {
        return shell.eval(label,
                          "return await window.shell.invoke('shell:" + operation + "', {});");
    };
    EXPECT_EQ(op("main", "window.title"), (JsResult{true, "\"Velquor\""}));
    EXPECT_EQ(op("manual", "window.title"), (JsResult{true, "\"M\""}));
    EXPECT_EQ(op("main", "window.inner_size"), (JsResult{true, R"({"height":664,"width":780})"}));
    EXPECT_EQ(op("main", "app.version"), (JsResult{true, "\"0.3.0\""}));
    EXPECT_EQ(op("manual", "app.identifier"), (JsResult{true, "\"com.velquor.desktop\""}));
    for (const char* label : {"main", "manual"}) {
        for (const char* changing : {"window.hide", "window.close", "window.set_title"}) {
            EXPECT_EQ(op(label, changing),
                      (JsResult{false, "\"" + std::string(changing) + " not allowed on window " +
                                           label + "\""}));
        }
    }
    EXPECT_EQ(op("other", "window.title"),
              (JsResult{false, "\"window.title not allowed on window other\""}));
    EXPECT_EQ(shell.eval("other", "return await window.shell.listen('theme-changed', () => {});"),
              (JsResult{false, "\"event.listen not allowed on window other\""}));
    EXPECT_EQ(op("main", "window.fly"), (JsResult{false, "\"operation window.fly not found\""}));
    // The program's own commands are not limited by window.
    EXPECT_EQ(shell.eval("other", "return await window.shell.invoke('echo', {});"),
              (JsResult{true, "{}"}));
    EXPECT_TRUE(shell.core().window("main")->isVisible());
}

// Collects the addresses the shell hands to the user's browser.
class BrowserSpy : public QObject {
    Q_OBJECT
public:
    std::vector<QString> opened;
public slots:
    void open(const QUrl& url) { opened.push_back(url.toString()); }
};

TEST_F(WebViewTest, WindowsStayOnTheAppSchemeAndLinksOpenOutside) {
    BrowserSpy browser;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    auto& shell = start();
    EXPECT_TRUE(shell.eval("main", "location.href = 'http://127.0.0.1:9/away'; return true;").ok);
    EXPECT_TRUE(shell
                    .eval("main", "const a = document.createElement('a');"
                                  "a.href = 'http://127.0.0.1:9/blank'; a.target = '_blank';"
                                  "document.body.appendChild(a); a.click(); return true;")
                    .ok);
    const QString blank = QStringLiteral("http://127.0.0.1:9/blank");
    EXPECT_TRUE(wait_until([&] { return std::ranges::count(browser.opened, blank) == 1; }, 10000));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_EQ(shell.eval("main", "return location.href;"),
              (JsResult{true, "\"app://localhost/index.html\""}));
}

TEST_F(WebViewTest, ClosingAWindowOnlyHidesIt) {
    ShellHandlers handlers;
    handlers.window_event = on_window_event;
    auto& shell = start(std::move(handlers));
    ShellWindow* main = shell.core().window("main");
    ASSERT_TRUE(main->isVisible());
    EXPECT_FALSE(main->close());
    EXPECT_EQ(shell.core().window("main"), main);
    EXPECT_FALSE(main->isVisible());
    raise_main_window(*shell.app());
    EXPECT_TRUE(main->isVisible());
}

TEST_F(WebViewTest, RaisingTheControlPanelBringsItBackFromMinimised) {
    auto& shell = start();
    ShellWindow* main = shell.core().window("main");
    main->showMinimized();
    ASSERT_TRUE(main->isMinimized());
    raise_main_window(*shell.app());
    EXPECT_FALSE(main->isMinimized());
    EXPECT_TRUE(main->isVisible());

    // Maximised, then minimised: it comes back maximised.
    main->setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
    raise_main_window(*shell.app());
    EXPECT_EQ(main->windowState(), Qt::WindowMaximized);
}

TEST_F(WebViewTest, ManualWindowWithTheRealCommands) {
    ShellHandlers handlers;
    handlers.command = dispatch_command;
    handlers.window_event = on_window_event;
    auto& shell = start(std::move(handlers));
    EXPECT_EQ(shell.core().window("manual"), nullptr); // not made at start-up
    EXPECT_EQ(shell.eval("main", "return await window.shell.invoke('open_manual');"),
              (JsResult{true, "null"}));
    ASSERT_TRUE(shell.wait_loaded("manual"));
    ShellWindow* manual = shell.core().window("manual");
    EXPECT_EQ(manual->windowTitle(), QStringLiteral("Orvale \u2014 Manual"));
    EXPECT_EQ(manual->size(), QSize(800, 680));
    EXPECT_EQ(manual->minimumSize(), QSize(520, 400));

    // Its page listens from its first load; a command from the manual page works as well.
    ASSERT_TRUE(shell
                    .eval("manual", "window.themes = [];"
                                    "await window.shell.listen('theme-changed',"
                                    "  e => window.themes.push(e.payload));")
                    .ok);
    EXPECT_EQ(
        shell.eval("main", "return await window.shell.invoke('broadcast_theme', {light: true});"),
        (JsResult{true, "null"}));
    EXPECT_EQ(shell.eval("manual",
                         "while (!window.themes.length) await new Promise(r => setTimeout(r, 5));"
                         "return [window.themes, document.body.classList.contains('light')];"),
              (JsResult{true, "[[true],true]"}));
    EXPECT_TRUE(shell.eval("manual", "return await window.shell.invoke('get_settings');").ok);

    EXPECT_FALSE(manual->close());
    EXPECT_FALSE(manual->isVisible());
    EXPECT_EQ(shell.eval("main", "return await window.shell.invoke('open_manual');"),
              (JsResult{true, "null"}));
    EXPECT_EQ(shell.core().window("manual"), manual);
    EXPECT_TRUE(manual->isVisible());
}

} // namespace
} // namespace velquor::testing

#include "web_view_test.moc"
