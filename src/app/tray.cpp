#include "app/tray.hpp"

#include "core/identity.hpp"

namespace velquor {

std::expected<void, std::string> build_tray(const DesktopAppPtr& app) {
    auto icon = app->default_window_icon();
    if (!icon) {
        return std::unexpected(std::string("the application has no default window icon"));
    }
    // The handlers hold the application weakly: the tray lives inside it.
    std::weak_ptr<DesktopApp> weak = app;
    TrayDefinition tray{
        .icon = *icon,
        .tooltip = std::string(DISPLAY_NAME),
        .menu = {{std::string(TRAY_ITEM_SHOW), "Open", true},
                 {std::string(TRAY_ITEM_QUIT), "Quit", true}},
        .on_menu_event =
            [weak](std::string_view id) {
                if (auto alive = weak.lock()) {
                    on_tray_menu_event(*alive, id);
                }
            },
        .on_icon_event =
            [weak](const TrayEvent& event) {
                if (auto alive = weak.lock()) {
                    on_tray_icon_event(*alive, event);
                }
            },
    };
    return app->create_tray(std::move(tray));
}

void on_tray_menu_event(DesktopApp& app, std::string_view item_id) {
    if (item_id == TRAY_ITEM_SHOW) {
        raise_main_window(app);
    } else if (item_id == TRAY_ITEM_QUIT) {
        app.exit(0);
    }
}

void on_tray_icon_event(DesktopApp& app, const TrayEvent& event) {
    if (event.kind == TrayEvent::Kind::click && event.button == MouseButton::left &&
        event.state == ButtonState::up) {
        raise_main_window(app);
    }
}

void raise_main_window(DesktopApp& app) {
    if (!app.has_window("main")) {
        return;
    }
    // A minimised control panel comes back too, or "Open" would seem to do nothing. Any step
    // may fail; the others are still tried.
    (void)app.show_window("main");
    (void)app.restore_window("main");
    (void)app.focus_window("main");
}

void on_window_event(DesktopApp& app, std::string_view label, WindowEvent& event) {
    if (event.kind() != WindowEvent::Kind::close_requested) {
        return;
    }
    event.refuse_close();
    (void)app.hide_window(label);
}

} // namespace velquor
