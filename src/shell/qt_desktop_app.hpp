// The application as the Qt shell runs it. Server threads keep copies, so it outlives the shell:
// once the shell is gone, events are dropped and window requests fail.
#pragma once

#include "app/desktop_app.hpp"
#include "core/app_state.hpp"

#include <functional>
#include <memory>
#include <mutex>

namespace velquor {

class ShellCore;
class ShellWindow;

class QtDesktopApp : public DesktopApp {
public:
    QtDesktopApp(ShellCore* core, std::shared_ptr<AppState> state, bool web_engine_sandbox_off);

    void detach();

    AppState* app_state() override { return state_.get(); }
    bool emit_event(std::string_view event, std::string_view json_payload) override;

    bool has_window(std::string_view label) override;
    std::expected<void, std::string> show_window(std::string_view label) override;
    std::expected<void, std::string> focus_window(std::string_view label) override;
    std::expected<void, std::string> restore_window(std::string_view label) override;
    std::expected<void, std::string> hide_window(std::string_view label) override;
    std::expected<void, std::string> build_window(const WindowDefinition& definition) override;
    std::optional<WindowIcon> default_window_icon() override;
    std::expected<void, std::string> create_tray(TrayDefinition tray) override;
    std::optional<std::filesystem::path> resource_dir() override;
    std::expected<std::filesystem::path, std::string> executable_path() override;
    bool web_engine_sandbox_off() override { return web_engine_sandbox_off_; }
    void exit(int code) override;

private:
    ShellCore* gui_core(); // the core when called on the GUI thread of a live shell
    ShellWindow* gui_window(std::string_view label); // null when there is no such window
    // Runs the step on the window, or says there is none.
    std::expected<void, std::string> on_window(std::string_view label,
                                               const std::function<void(ShellWindow&)>& step);

    std::mutex mutex_;
    ShellCore* core_;
    std::shared_ptr<AppState> state_;
    const bool web_engine_sandbox_off_;
};

} // namespace velquor
