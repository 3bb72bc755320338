// Drives the real shell in-process, offscreen: builds a ShellCore with the handlers a test
// chooses, waits for pages, and runs JavaScript in a page's own world, promises included.
#pragma once

#include "config/app_context.hpp"
#include "shell/shell_core.hpp"
#include "shell/shell_handlers.hpp"

#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

class QWebEnginePage;

namespace velquor::testing {

struct JsResult {
    bool ok = false;  // resolved (true) or rejected / timed out (false)
    std::string json; // JSON text of the resolved value or of the rejection value
    bool operator==(const JsResult&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const JsResult& result) {
    return out << (result.ok ? "resolved " : "rejected ") << result.json;
}

// Creates the one QApplication of the test process (offscreen unless QT_QPA_PLATFORM is set).
void ensure_application();

// Spins the event loop until `done` holds or the time runs out; returns `done()`.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 20000);

// Runs `script` in the page until it gives a non-empty, non-null string; that string.
std::optional<std::string> poll_page(QWebEnginePage* page, const QString& script,
                                     int timeout_ms = 20000);

class WebViewHarness {
public:
    explicit WebViewHarness(ShellHandlers handlers = {},
                            std::optional<AppContext> context = std::nullopt);
    ~WebViewHarness();

    ShellCore& core() { return *core_; }
    DesktopAppPtr app() { return core_->desktop_app(); }

    // What the shell does when its loop starts: the window `main`, then the setup hook.
    std::expected<void, std::string> start() { return core_->start(); }

    QWebEnginePage* page(std::string_view label);
    // Waits until the window's document has loaded and its global script object is there.
    bool wait_loaded(std::string_view label, int timeout_ms = 20000);
    bool wait_loaded(QWebEnginePage* page, int timeout_ms = 20000);

    // Runs `async_body` as the body of an async function in the page's main world.
    JsResult eval(std::string_view label, const std::string& async_body, int timeout_ms = 20000);
    JsResult eval(QWebEnginePage* page, const std::string& async_body, int timeout_ms = 20000);

    QImage grab(std::string_view label);

private:
    std::unique_ptr<ShellCore> core_;
};

} // namespace velquor::testing
