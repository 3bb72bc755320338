// The tray icon with its "Open" and "Quit" menu, and the window-event handler: closing a window
// only hides it, so "Quit" is the one way out.
#pragma once

#include "app/desktop_shell.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace velquor {

inline constexpr std::string_view TRAY_ITEM_SHOW = "show";
inline constexpr std::string_view TRAY_ITEM_QUIT = "quit";

std::expected<void, std::string> build_tray(const DesktopShellPtr& shell);

void on_tray_menu_event(DesktopShell& shell, std::string_view item_id);
void on_tray_icon_event(DesktopShell& shell, const TrayEvent& event);
void raise_main_window(DesktopShell& shell);

void on_window_event(DesktopShell& shell, std::string_view label, WindowEvent& event);

} // namespace velquor
