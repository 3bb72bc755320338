// The running application as the shell hands it to setup, the commands and the handlers: a
// ShellHandle with windows by label, the tray, the per-user and resource folders and the exit
// request. The Qt shell implements it; tests fake it.
#pragma once

#include "config/app_context.hpp"
#include "core/shell_handle.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquor {

struct MenuItemDefinition {
    std::string id; // handed back unchanged in the menu event
    std::string text;
    bool enabled = true;
};

enum class MouseButton { left, right, middle };
enum class ButtonState { down, up };

// What the tray reports of a mouse button on its icon.
struct TrayEvent {
    enum class Kind { click, double_click };
    Kind kind = Kind::click;
    MouseButton button = MouseButton::left;
    ButtonState state = ButtonState::up;
};

struct TrayDefinition {
    WindowIcon icon;
    std::string tooltip;
    std::vector<MenuItemDefinition> menu; // in menu order
    std::function<void(std::string_view item_id)> on_menu_event;
    std::function<void(const TrayEvent&)> on_icon_event;
};

// One event of one window, handed to the window-event handler.
class WindowEvent {
public:
    enum class Kind { close_requested, other };

    explicit WindowEvent(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    void refuse_close() { close_refused_ = true; }
    bool close_refused() const { return close_refused_; }

private:
    Kind kind_;
    bool close_refused_ = false;
};

class DesktopApp : public ShellHandle {
public:
    virtual bool has_window(std::string_view label) = 0;
    virtual std::expected<void, std::string> show_window(std::string_view label) = 0;
    virtual std::expected<void, std::string> focus_window(std::string_view label) = 0;
    // Brings a minimised window back as it was before; any other window stays as it is.
    virtual std::expected<void, std::string> restore_window(std::string_view label) = 0;
    virtual std::expected<void, std::string> hide_window(std::string_view label) = 0;
    virtual std::expected<void, std::string> build_window(const WindowDefinition& definition) = 0;

    // The application's default window icon; none only in a broken build.
    virtual std::optional<WindowIcon> default_window_icon() = 0;
    // Registers the tray for the rest of the process's life.
    virtual std::expected<void, std::string> create_tray(TrayDefinition tray) = 0;

    virtual std::optional<std::filesystem::path> resource_dir() = 0;
    virtual std::expected<std::filesystem::path, std::string> executable_path() = 0;

    // True when the web engine that shows the pages runs without its sandbox (as root).
    virtual bool web_engine_sandbox_off() = 0;

    // Ends the event loop; the process then ends with the code.
    virtual void exit(int code) = 0;
};

using DesktopAppPtr = std::shared_ptr<DesktopApp>;

} // namespace velquor
