/*
 * Runs the shell's windows inside the test process and drives their pages from the test thread by
 * spinning the Qt event loop instead of blocking it. ensure_application must run first, since
 * every page needs the single QApplication, and the harness constructor calls it. wait_until is
 * the one loop that all waiting goes through; poll_page repeats a script through it until the page
 * returns text, and wait_loaded and eval are built on poll_page. eval starts a script that stores
 * its promise's outcome in a slot of window.__harness for that call alone, then polls that slot as
 * JSON.
 */
#include "support/web_view_harness.hpp"

#include "shell/app_scheme.hpp"
#include "shell/shell_window.hpp"
#include "support/environment.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace velquor::testing {

// An application that already exists, whoever made it, is kept as it is; the setup below runs only
// before the first one exists.
void ensure_application() {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    // Set only where the caller has not chosen otherwise.
    const auto set_default = [](const std::string& name, const std::string& value) {
        if (!environment_variable(name)) {
            set_environment_variable(name, value);
        }
    };
    set_default("QT_QPA_PLATFORM", "offscreen");
    register_app_scheme();
    // Qt requires this attribute to be set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Static because QApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char program[] = "velquor-tests";
    static char* argv[] = {program, nullptr};
    // Lives until the process ends: WebEngine cannot be started twice in one process.
    auto* application = new QApplication(argc, argv);
    // Closing a test's last window must not end the application that later tests reuse.
    QApplication::setQuitOnLastWindowClosed(false);
    (void)application;
}

// Each round lets pending events run for up to 10 ms and then sleeps 2 ms, so WebEngine's
// callbacks are delivered on this thread. done is checked before the clock, so false means done
// still failed after timeout_ms.
bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout_ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

std::optional<std::string> poll_page(QWebEnginePage* page, const QString& script, int timeout_ms) {
    // Shared with the callbacks, which may still arrive after a timed-out wait.
    struct Poll {
        bool in_flight = false;
        std::optional<std::string> answer;
    };
    // Held by a shared pointer so that a callback firing after this function has returned writes
    // into live memory, not into a dead stack frame.
    auto poll = std::make_shared<Poll>();
    const bool answered = wait_until(
        [&] {
            // Only one script is in flight at a time: a new run is sent only after the previous
            // callback has cleared in_flight, so a slow page is not flooded with requests.
            if (!poll->in_flight) {
                poll->in_flight = true;
                page->runJavaScript(script, QWebEngineScript::MainWorld,
                                    [poll](const QVariant& value) {
                                        poll->in_flight = false;
                                        const QString text = value.toString();
                                        // An empty text or the literal "null" counts as no answer
                                        // yet, so a script says "not ready" by returning '' or
                                        // null. JSON.stringify(null) also gives "null".
                                        if (!text.isEmpty() && text != QLatin1String("null")) {
                                            poll->answer = text.toStdString();
                                        }
                                    });
            }
            return poll->answer.has_value();
        },
        timeout_ms);
    // Once the deadline has passed, the answer is discarded even if a late callback still sets it.
    return answered ? poll->answer : std::nullopt;
}

WebViewHarness::WebViewHarness(ShellHandlers handlers, std::optional<AppContext> context) {
    ensure_application();
    core_ = std::make_unique<ShellCore>(context ? std::move(*context)
                                                : build_app_context(embedded_page_assets()),
                                        std::move(handlers));
}

WebViewHarness::~WebViewHarness() {
    core_.reset();
    // Let WebEngine finish tearing the pages down before the next test builds new ones.
    QCoreApplication::processEvents();
}

QWebEnginePage* WebViewHarness::page(std::string_view label) {
    ShellWindow* window = core_->window(label);
    return window == nullptr ? nullptr : window->page();
}

bool WebViewHarness::wait_loaded(std::string_view label, int timeout_ms) {
    // First waits for the window to exist, then spends up to another timeout_ms on its load, so
    // the whole wait can reach twice timeout_ms.
    return wait_until([&] { return page(label) != nullptr; }, timeout_ms) &&
           wait_loaded(page(label), timeout_ms);
}

bool WebViewHarness::wait_loaded(QWebEnginePage* page, int timeout_ms) {
    // The script gives 'yes' only when both conditions hold and '' otherwise, which poll_page
    // treats as not ready.
    auto answer = poll_page(page,
                            QStringLiteral("document.readyState === 'complete' && "
                                           "typeof window.shell === 'object' ? 'yes' : ''"),
                            timeout_ms);
    return answer.has_value();
}

JsResult WebViewHarness::eval(std::string_view label, const std::string& async_body,
                              int timeout_ms) {
    QWebEnginePage* target = page(label);
    if (target == nullptr) {
        return {false, "\"no window " + std::string(label) + "\""};
    }
    return eval(target, async_body, timeout_ms);
}

JsResult WebViewHarness::eval(QWebEnginePage* page, const std::string& async_body, int timeout_ms) {
    // Each call gets a new slot number, so an eval that timed out and settles later writes only to
    // its own slot, never to a later call's answer.
    static int next_id = 0;
    const int id = ++next_id;
    const QString slot = QStringLiteral("window.__harness[%1]").arg(id);
    // The slot is set to null first, so polling sees no answer until the promise settles.
    // undefined becomes null, and an Error becomes its message because JSON.stringify of an Error
    // gives {}.
    const QString start = QStringLiteral("(function () {"
                                         "  window.__harness = window.__harness || {};"
                                         "  %1 = null;"
                                         "  (async function () { %2 })().then("
                                         "    function (v) { %1 = { ok: true, json: "
                                         "JSON.stringify(v === undefined ? null : v) }; },"
                                         "    function (e) { %1 = { ok: false, json: "
                                         "JSON.stringify(e instanceof Error ? e.message : e) }; });"
                                         "  return true;"
                                         "})()")
                              .arg(slot, QString::fromStdString(async_body));
    // The wrapper returns at once and its result is ignored; the outcome is read through the slot,
    // so bodies that await work.
    page->runJavaScript(start, QWebEngineScript::MainWorld);
    // While the promise is unsettled the slot stringifies to "null", which poll_page rejects; a
    // body returning 42 ends as {"ok":true,"json":"42"}.
    const auto text = poll_page(page, QStringLiteral("JSON.stringify(%1)").arg(slot), timeout_ms);
    if (!text) {
        return {false, "\"timed out\""};
    }
    // Parsed without exceptions: malformed text gives a discarded value, which is not an object.
    const auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (!parsed.is_object()) {
        return {false, "\"unreadable answer\""};
    }
    // A missing field falls back to a rejection with empty json text.
    return JsResult{parsed.value("ok", false), parsed.value("json", std::string())};
}

QImage WebViewHarness::grab(std::string_view label) {
    ShellWindow* window = core_->window(label);
    // An unknown label gives a null QImage instead of failing.
    return window == nullptr ? QImage() : window->grab().toImage();
}

} // namespace velquor::testing
