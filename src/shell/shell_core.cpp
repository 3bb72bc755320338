#include "shell/shell_core.hpp"

#include "core/identity.hpp"
#include "core/json_text.hpp"
#include "shell/app_scheme.hpp"
#include "shell/global_script.hpp"
#include "shell/page_bridge.hpp"
#include "shell/qt_desktop_app.hpp"
#include "shell/qt_icon.hpp"
#include "shell/shell_page.hpp"
#include "shell/shell_window.hpp"
#include "shell/tray_icon.hpp"
#include "shell/web_engine_sandbox.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <algorithm>

namespace velquor {

namespace {

std::unexpected<std::string> rejection(std::string_view text) {
    return std::unexpected(json_string(text));
}

bool is_shell_operation(std::string_view operation) {
    return std::ranges::find(BuiltinOperations::granted, operation) !=
               std::end(BuiltinOperations::granted) ||
           std::ranges::find(BuiltinOperations::withheld, operation) !=
               std::end(BuiltinOperations::withheld);
}

} // namespace

ShellCore::ShellCore(AppContext context, ShellHandlers handlers)
    : context_(std::move(context)), handlers_(std::move(handlers)) {
    if (!handlers_.state) {
        handlers_.state = std::make_shared<AppState>();
    }
    // Before anything can start the web engine.
    const bool sandbox_off = switch_sandbox_off_for_superuser();
    app_ = std::make_shared<QtDesktopApp>(this, handlers_.state, sandbox_off);
}

QWebEngineProfile* ShellCore::profile() {
    if (profile_ != nullptr) {
        return profile_;
    }
    // Starting the web engine is the slow part of the start; it happens with the first page.
    // Off the record: the pages keep nothing on disk between runs.
    profile_ = new QWebEngineProfile(this);
    profile_->installUrlSchemeHandler(APP_SCHEME, new AppSchemeHandler(context_.assets, this));
    QWebEngineScript script;
    script.setName(QStringLiteral("velquor-shell"));
    script.setSourceCode(global_script_source());
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    profile_->scripts()->insert(script);
    return profile_;
}

ShellCore::~ShellCore() {
    app_->detach();
    tray_.reset();
    for (auto& [label, window] : windows_) {
        delete window.data();
    }
    windows_.clear();
}

DesktopAppPtr ShellCore::desktop_app() const {
    return app_;
}

std::expected<void, std::string> ShellCore::start() {
    const WindowDefinition& main = context_.config.main_window;
    if (auto built = create_window(main); !built) {
        return std::unexpected("creating the window main failed: " + built.error());
    }
    // Setup runs before the web engine starts, so the print server answers without waiting for
    // it; the page loads right after, and no command can arrive before setup has returned.
    if (handlers_.setup) {
        if (auto set_up = handlers_.setup(app_); !set_up) {
            return std::unexpected(set_up.error());
        }
    }
    load_page(*window(main.label), main.page);
    return {};
}

std::expected<void, std::string> ShellCore::build_window(const WindowDefinition& definition) {
    auto built = create_window(definition);
    if (!built) {
        return built;
    }
    load_page(*window(definition.label), definition.page);
    return {};
}

std::expected<void, std::string> ShellCore::create_window(const WindowDefinition& definition) {
    if (window(definition.label) != nullptr) {
        return std::unexpected("a window labelled \"" + definition.label + "\" already exists");
    }
    auto* window = new ShellWindow(
        definition.label, [this](const std::string& label) { return close_requested(label); });
    window->setWindowTitle(QString::fromStdString(definition.title));
    window->setWindowIcon(qt_icon(context_.default_window_icon));
    window->resize(definition.width, definition.height);
    window->setMinimumSize(definition.min_width, definition.min_height);
    if (definition.centered) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(0, 0), QSize(definition.width, definition.height));
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    }
    windows_[definition.label] = window;
    if (definition.visible) {
        window->show();
    }
    if (definition.focused) {
        window->raise();
        window->activateWindow();
    }
    return {};
}

void ShellCore::load_page(ShellWindow& window, const std::string& page_path) {
    auto* view = new QWebEngineView();
    auto* page = new ShellPage(profile(), view);
    attach_bridge(page, window.label());
    view->setPage(page);
    window.set_view(view);
    view->load(QUrl(QStringLiteral("%1://%2/%3")
                        .arg(QLatin1String(APP_SCHEME), QLatin1String(APP_HOST),
                             QString::fromStdString(page_path))));
}

ShellWindow* ShellCore::window(std::string_view label) const {
    const auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.data();
}

void ShellCore::attach_bridge(QWebEnginePage* page, std::string window_label) {
    auto* channel = new QWebChannel(page);
    auto* bridge = new PageBridge(*this, page, std::move(window_label));
    channel->registerObject(QString::fromLatin1(BRIDGE_OBJECT_NAME), bridge);
    page->setWebChannel(channel, QWebEngineScript::MainWorld);
    std::erase_if(bridges_, [](const QPointer<PageBridge>& b) { return b.isNull(); });
    bridges_.emplace_back(bridge);
}

void ShellCore::emit_to_all(const std::string& event, const std::string& payload_json) {
    for (const auto& bridge : bridges_) {
        if (bridge) {
            bridge->deliver(event, payload_json);
        }
    }
}

bool ShellCore::close_requested(const std::string& label) {
    WindowEvent event(WindowEvent::Kind::close_requested);
    if (handlers_.window_event) {
        handlers_.window_event(*app_, label, event);
    }
    if (!event.close_refused()) {
        if (const auto found = windows_.find(label); found != windows_.end()) {
            if (found->second) {
                found->second->deleteLater();
            }
            windows_.erase(found);
        }
    }
    return event.close_refused();
}

std::expected<void, std::string> ShellCore::create_tray(TrayDefinition tray) {
    if (tray_) {
        return std::unexpected(std::string("the tray icon exists already"));
    }
    tray_ = std::make_unique<TrayIcon>(std::move(tray));
    return {};
}

std::expected<std::string, std::string> ShellCore::run_command(const std::string& name,
                                                               nlohmann::json args) {
    std::optional<std::expected<std::string, std::string>> result;
    CommandCall call{
        .name = name,
        .args = std::move(args),
        .app = app_,
        .resolve = [&result](std::string json) { result.emplace(std::move(json)); },
        .reject = [&result](std::string json) { result.emplace(std::unexpect, std::move(json)); },
    };
    if (!handlers_.command || !handlers_.command(call)) {
        return rejection("command " + name + " not found");
    }
    if (!result) {
        return rejection("command " + name + " gave no answer");
    }
    return *result;
}

std::expected<std::string, std::string> ShellCore::run_builtin(PageBridge& caller,
                                                               const std::string& operation,
                                                               const nlohmann::json& args) {
    if (!is_shell_operation(operation)) {
        return rejection("operation " + operation + " not found");
    }
    if (!operation_allowed(context_.permissions, operation, caller.window_label(),
                           PageOrigin::local)) {
        return rejection(operation + " not allowed on window " + caller.window_label());
    }
    const auto text_arg = [&](const char* key) -> std::optional<std::string> {
        const auto found = args.find(key);
        if (found == args.end() || !found->is_string()) {
            return std::nullopt;
        }
        return found->get<std::string>();
    };
    const auto bad_arg = [&](const char* key) {
        return rejection("operation " + operation + ": argument " + key +
                         " is missing or not a string");
    };
    if (operation == "event.listen" || operation == "event.unlisten") {
        const auto event = text_arg("event");
        if (!event) {
            return bad_arg("event");
        }
        operation == "event.listen" ? caller.listen(*event) : caller.unlisten(*event);
        return "null";
    }
    if (operation == "event.emit" || operation == "event.emit_to") {
        const auto event = text_arg("event");
        if (!event) {
            return bad_arg("event");
        }
        const auto payload = args.find("payload");
        const std::string payload_json = payload == args.end() ? "null" : compact_json(*payload);
        if (operation == "event.emit") {
            emit_to_all(*event, payload_json);
            return "null";
        }
        const auto target = text_arg("target");
        if (!target) {
            return bad_arg("target");
        }
        for (const auto& bridge : bridges_) {
            if (bridge && bridge->window_label() == *target) {
                bridge->deliver(*event, payload_json);
            }
        }
        return "null";
    }
    if (operation == "app.name") {
        return json_string(context_.config.product_name);
    }
    if (operation == "app.version") {
        return json_string(context_.config.version);
    }
    if (operation == "app.identifier") {
        return json_string(context_.config.identifier);
    }
    ShellWindow* own = window(caller.window_label());
    if (own == nullptr) {
        return rejection("window " + caller.window_label() + " not found");
    }
    if (operation == "window.title") {
        return json_string(own->windowTitle().toStdString());
    }
    if (operation == "window.is_visible") {
        return own->isVisible() ? "true" : "false";
    }
    if (operation == "window.scale_factor") {
        return nlohmann::json(own->devicePixelRatioF()).dump();
    }
    if (operation == "window.inner_size" || operation == "window.outer_size") {
        const QSize size = operation == "window.inner_size" ? own->size() : own->frameSize();
        return nlohmann::json{{"height", size.height()}, {"width", size.width()}}.dump();
    }
    // The remaining operations change a window, and no page is granted them.
    return rejection(operation + " not allowed on window " + caller.window_label());
}

} // namespace velquor
