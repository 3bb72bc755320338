// The tray icon with its "Open" and "Quit" menu, and the window-event handler: closing a window
// only hides it, so "Quit" is the one way out.
#pragma once

#include "app/desktop_app.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace velquor {

inline constexpr std::string_view TRAY_ITEM_SHOW = "show";
inline constexpr std::string_view TRAY_ITEM_QUIT = "quit";

std::expected<void, std::string> build_tray(const DesktopAppPtr& app);

void on_tray_menu_event(DesktopApp& app, std::string_view item_id);
void on_tray_icon_event(DesktopApp& app, const TrayEvent& event);
void raise_main_window(DesktopApp& app);

void on_window_event(DesktopApp& app, std::string_view label, WindowEvent& event);

} // namespace velquor
