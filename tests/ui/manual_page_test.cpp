// The manual viewer in the real web view: the README rendered as text, never as markup, the
// failure line, and the theme at load.
#include "support/web_view_harness.hpp"
#include "ui/fake_native.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace velquor::testing {
namespace {

using nlohmann::json;

// Tests the manual window in a real web view, backed by a FakeNative that answers each command
// from its table. open fills that table, starts the harness, builds the manual window and waits
// for it to load. manual then evaluates script in that window once the README answer has arrived
// and returns its parsed JSON. Each test must call open first, because manual and the harness
// member both depend on the harness that open creates.
class ManualPageTest : public ::testing::Test {
protected:
    // Opens the control panel and the manual window; the manual reads `readme`.
    void open(FakeAnswer readme, bool light = false) {
        // The whole table is replaced before the harness exists, so every command sent at startup
        // already finds its answer. light_mode is the saved theme the manual follows at load.
        native.answers = {
            {"get_settings",
             {true,
              {{"default_printer", nullptr},
               {"network_access", false},
               {"light_mode", light},
               {"port", 3535}}}},
            {"get_printers", {true, json::array()}},
            {"get_server_info",
             {true, {{"configured_port", 3535}, {"port", 3535}, {"version", "0.3.0"}}}},
            {"get_autostart_status", {true, {{"enabled", false}}}},
            {"get_logs", {true, json::array()}},
            {"get_readme", std::move(readme)},
        };
        harness = std::make_unique<WebViewHarness>(native.shell_handlers());
        ASSERT_TRUE(harness->start());
        ASSERT_TRUE(harness->core().build_window(manual_window_definition()));
        ASSERT_TRUE(harness->wait_loaded("manual"));
    }

    // Waits until the README answer has replaced "Loading…", then runs `body`.
    json manual(const std::string& body) {
        // The loop polls every 5 ms, at most 4000 times (about 20 s), while an element with id
        // loading exists. The value returned by body becomes the result.
        const JsResult result = harness->eval(
            "manual", "for (let i = 0; i < 4000 && document.getElementById('loading'); i++) "
                      "await new Promise((resolve) => setTimeout(resolve, 5));" +
                          body);
        EXPECT_TRUE(result.ok) << result.json;
        // A failed eval yields null JSON, so the caller's comparison fails instead of json::parse
        // throwing on the error text.
        return result.ok ? json::parse(result.json) : json();
    }

    FakeNative native;
    std::unique_ptr<WebViewHarness> harness;
};

TEST_F(ManualPageTest, RendersTheReadmeAndNoMarkupOrScriptFromIt) {
    // The expected results are the heading text, no img or script elements, only the https link
    // (the javascript one dropped), window.pwned never set, and the img line shown as plain
    // paragraph text.
    open({true, "# Velquor\n"
                "<img src=x onerror=\"window.pwned = 1\">\n"
                "- [docs](https://example.com) and [run](javascript:window.pwned=2)\n"
                "<script>window.pwned = 3</script>\n"});
    EXPECT_EQ(
        manual(
            "const c = document.getElementById('content');"
            "return [c.querySelector('h1').textContent, c.querySelectorAll('img, script').length,"
            "[...c.querySelectorAll('a')].map((a) => a.href), window.pwned ?? null,"
            "c.querySelectorAll('p')[0].textContent];"),
        json({"Velquor",
              0,
              {"https://example.com/"},
              nullptr,
              "<img src=x onerror=\"window.pwned = 1\">"}));
}

TEST_F(ManualPageTest, FailureShowsTheRedLineWithTheErrorText) {
    open(FakeAnswer::fail("README.md not found"));
    // The rejection text reaches the page as the single child of content, with the prefix added
    // and the text coloured rgb(239, 68, 68).
    EXPECT_EQ(
        manual("const c = document.getElementById('content');"
               "return [c.children.length, c.textContent, getComputedStyle(c.firstChild).color];"),
        json({1, "Failed to load manual: README.md not found", "rgb(239, 68, 68)"}));
}

TEST_F(ManualPageTest, FollowsTheSavedThemeAtLoadAndThemeEvents) {
    open({true, ""}, true);
    EXPECT_EQ(manual("return [document.body.classList.contains('light'),"
                     "document.getElementById('content').innerHTML];"),
              json({true, ""}));
    // The payload "false" selects the dark theme, so the poll below waits for the light class to
    // be removed.
    harness->core().emit_to_all("theme-changed", "false");
    EXPECT_EQ(manual("for (let i = 0; i < 4000 && document.body.classList.contains('light'); i++)"
                     "await new Promise((resolve) => setTimeout(resolve, 5));"
                     "return document.body.classList.contains('light');"),
              false);
}

} // namespace
} // namespace velquor::testing
