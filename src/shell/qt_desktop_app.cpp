#include "shell/qt_desktop_app.hpp"

#include "platform/app_paths.hpp"
#include "shell/shell_core.hpp"
#include "shell/shell_window.hpp"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>

namespace velquor {

QtDesktopApp::QtDesktopApp(ShellCore* core, std::shared_ptr<AppState> state,
                           bool web_engine_sandbox_off)
    : core_(core), state_(std::move(state)), web_engine_sandbox_off_(web_engine_sandbox_off) {}

void QtDesktopApp::detach() {
    std::lock_guard lock(mutex_);
    core_ = nullptr;
}

ShellCore* QtDesktopApp::gui_core() {
    std::lock_guard lock(mutex_);
    if (core_ == nullptr || QThread::currentThread() != core_->thread()) {
        return nullptr;
    }
    return core_;
}

bool QtDesktopApp::emit_event(std::string_view event, std::string_view json_payload) {
    std::unique_lock lock(mutex_);
    ShellCore* core = core_;
    if (core == nullptr) {
        return false;
    }
    std::string name(event);
    std::string payload(json_payload);
    if (QThread::currentThread() == core->thread()) {
        // The core goes only on this thread, so it cannot vanish during the call.
        lock.unlock();
        core->emit_to_all(name, payload);
        return true;
    }
    // Pages live on the GUI thread; a queued call made before the core goes is dropped with it.
    return QMetaObject::invokeMethod(
        core,
        [core, name = std::move(name), payload = std::move(payload)] {
            core->emit_to_all(name, payload);
        },
        Qt::QueuedConnection);
}

ShellWindow* QtDesktopApp::gui_window(std::string_view label) {
    ShellCore* core = gui_core();
    return core == nullptr ? nullptr : core->window(label);
}

bool QtDesktopApp::has_window(std::string_view label) {
    return gui_window(label) != nullptr;
}

std::expected<void, std::string>
QtDesktopApp::on_window(std::string_view label, const std::function<void(ShellWindow&)>& step) {
    ShellWindow* window = gui_window(label);
    if (window == nullptr) {
        return std::unexpected("window " + std::string(label) + " not found");
    }
    step(*window);
    return {};
}

std::expected<void, std::string> QtDesktopApp::show_window(std::string_view label) {
    return on_window(label, [](ShellWindow& window) { window.show(); });
}

std::expected<void, std::string> QtDesktopApp::focus_window(std::string_view label) {
    return on_window(label, [](ShellWindow& window) {
        window.raise();
        window.activateWindow();
    });
}

std::expected<void, std::string> QtDesktopApp::restore_window(std::string_view label) {
    // A window maximised before it was minimised comes back maximised.
    return on_window(label, [](ShellWindow& window) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    });
}

std::expected<void, std::string> QtDesktopApp::hide_window(std::string_view label) {
    return on_window(label, [](ShellWindow& window) { window.hide(); });
}

std::expected<void, std::string> QtDesktopApp::build_window(const WindowDefinition& definition) {
    ShellCore* core = gui_core();
    if (core == nullptr) {
        return std::unexpected(std::string("the shell is not running"));
    }
    return core->build_window(definition);
}

std::optional<WindowIcon> QtDesktopApp::default_window_icon() {
    ShellCore* core = gui_core();
    if (core == nullptr) {
        return std::nullopt;
    }
    const WindowIcon& icon = core->context().default_window_icon;
    if (icon.rgba.size() != std::size_t{icon.width} * icon.height * 4 || icon.rgba.empty()) {
        return std::nullopt;
    }
    return icon;
}

std::expected<void, std::string> QtDesktopApp::create_tray(TrayDefinition tray) {
    ShellCore* core = gui_core();
    if (core == nullptr) {
        return std::unexpected(std::string("the shell is not running"));
    }
    return core->create_tray(std::move(tray));
}

std::optional<std::filesystem::path> QtDesktopApp::resource_dir() {
    return platform::resource_dir();
}

std::expected<std::filesystem::path, std::string> QtDesktopApp::executable_path() {
    return platform::executable_path();
}

void QtDesktopApp::exit(int code) {
    if (QCoreApplication::instance() == nullptr) {
        std::_Exit(code); // no event loop to hand the request to
    }
    QCoreApplication::exit(code);
}

} // namespace velquor
