// The tray icon and its menu: the menu's choices and the clicks on the icon go to the tray's
// handlers, a click as a press and then, once the button is up over the icon, a release.
#pragma once

#include "app/desktop_app.hpp"

#include <QObject>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

class QMenu;

namespace velquor {

class TrayIcon : public QObject {
public:
    explicit TrayIcon(TrayDefinition definition);
    ~TrayIcon() override; // where QMenu is complete

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void report(TrayEvent event);

    TrayDefinition definition_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::optional<MouseButton> pressed_; // reported down, its release still to come
};

} // namespace velquor
