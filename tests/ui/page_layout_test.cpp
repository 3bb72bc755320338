// Both pages at their windows' default and minimum sizes, with the shipped README: nothing runs
// out sideways, no word of code in a manual table breaks across lines, and at the default size
// the control panel fits with room left for the log.
#include "support/file_contents.hpp"
#include "support/web_view_harness.hpp"
#include "ui/fake_native.hpp"

#include "shell/shell_window.hpp"

#include <gtest/gtest.h>

namespace velquor::testing {
namespace {

using nlohmann::json;

json log_entry(int i) {
    return {{"time", 1781020800000 + i},
            {"ok", i % 2 == 0},
            {"printer", "EPSON_TM-T20III"},
            {"message", "printer \"EPSON_TM-T20III\" not found, a message long enough to wrap " +
                            std::to_string(i)}};
}

// The words of code in table cells (field names, values) that the layout split over two lines.
// A word is a run of letters, digits and underscores: a line may end after a hyphen or a blank.
constexpr char BROKEN_TABLE_CODE_WORDS[] = R"JS(
const broken = [];
for (const code of document.querySelectorAll("#content td code, #content th code")) {
  const texts = document.createTreeWalker(code, NodeFilter.SHOW_TEXT);
  for (let node = texts.nextNode(); node; node = texts.nextNode()) {
    for (const word of node.data.matchAll(/\w+/g)) {
      const range = document.createRange();
      range.setStart(node, word.index);
      range.setEnd(node, word.index + word[0].length);
      const tops = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));
      if (tops.size > 1) broken.push(word[0]);
    }
  }
}
return broken;
)JS";

TEST(PageLayout, PagesFitTheirWindowsAtDefaultAndMinimumSizes) {
    FakeNative native;
    json entries = json::array();
    for (int i = 0; i < 30; ++i) {
        entries.push_back(log_entry(i));
    }
    native.answers = {
        {"get_settings",
         {true,
          {{"default_printer", "EPSON_TM-T20III"},
           {"network_access", false},
           {"light_mode", false},
           {"port", 3535}}}},
        {"get_printers", {true, {"EPSON_TM-T20III", "Kitchen"}}},
        {"get_server_info",
         {true, {{"configured_port", 3535}, {"port", 3535}, {"version", "0.3.0"}}}},
        {"get_autostart_status", {true, {{"enabled", true}}}},
        {"get_logs", {true, entries}},
        {"get_readme", {true, file_contents(VELQUOR_README).value_or("")}},
    };
    WebViewHarness harness(native.shell_handlers());
    ASSERT_TRUE(harness.start());
    ASSERT_TRUE(harness.core().build_window(manual_window_definition()));
    ASSERT_TRUE(harness.wait_loaded("main"));
    ASSERT_TRUE(harness.wait_loaded("manual"));

    const std::string settle =
        "for (let i = 0; i < 4000 && !(document.querySelectorAll('.log-entry').length >= 30 "
        "|| document.querySelector('#content h2')); i++)"
        "  await new Promise((resolve) => setTimeout(resolve, 5));"
        "await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50)));";
    const std::string sideways =
        "return document.documentElement.scrollWidth <= innerWidth && "
        "[...document.querySelectorAll('body *')].every((e) => e.scrollWidth <= e.clientWidth + 1 "
        "|| getComputedStyle(e).overflowX !== 'visible' || e.closest('pre'));";

    struct Size {
        std::string label;
        int width;
        int height;
    };
    for (const Size& size : {Size{"main", 780, 664}, Size{"main", 560, 420},
                             Size{"manual", 800, 680}, Size{"manual", 520, 400}}) {
        SCOPED_TRACE(size.label + " " + std::to_string(size.width) + "x" +
                     std::to_string(size.height));
        ShellWindow* view = harness.core().window(size.label);
        view->resize(size.width, size.height);
        const JsResult fits = harness.eval(size.label, settle + sideways);
        EXPECT_EQ(fits, (JsResult{true, "true"}));
        if (size.label == "manual") {
            EXPECT_EQ(harness.eval(size.label, settle + BROKEN_TABLE_CODE_WORDS),
                      (JsResult{true, "[]"}));
        }
    }

    harness.core().window("main")->resize(780, 664);
    const JsResult room = harness.eval(
        "main", settle + "const main = document.querySelector('main');"
                         "return [document.body.getBoundingClientRect().height === innerHeight,"
                         "main.scrollHeight <= main.clientHeight,"
                         "document.getElementById('log').clientHeight >= 80];");
    EXPECT_EQ(room, (JsResult{true, "[true,true,true]"}));
}

} // namespace
} // namespace velquor::testing
