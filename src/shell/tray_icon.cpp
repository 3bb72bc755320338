#include "shell/tray_icon.hpp"

#include "shell/qt_icon.hpp"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>

namespace velquor {

namespace {

Qt::MouseButton qt_button(MouseButton button) {
    switch (button) {
    case MouseButton::left:
        return Qt::LeftButton;
    case MouseButton::right:
        return Qt::RightButton;
    case MouseButton::middle:
        return Qt::MiddleButton;
    }
    return Qt::NoButton;
}

} // namespace

TrayIcon::TrayIcon(TrayDefinition definition)
    : definition_(std::move(definition)), menu_(std::make_unique<QMenu>()),
      icon_(std::make_unique<QSystemTrayIcon>(qt_icon(definition_.icon))) {
    icon_->setToolTip(QString::fromStdString(definition_.tooltip));
    for (const MenuItemDefinition& item : definition_.menu) {
        QAction* action = menu_->addAction(QString::fromStdString(item.text));
        action->setEnabled(item.enabled);
        connect(action, &QAction::triggered, this, [this, id = item.id] {
            if (definition_.on_menu_event) {
                definition_.on_menu_event(id);
            }
        });
    }
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, &TrayIcon::activated);
    icon_->show();
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
    TrayEvent event;
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        event = {TrayEvent::Kind::click, MouseButton::left, ButtonState::up};
        break;
    case QSystemTrayIcon::Context:
        event = {TrayEvent::Kind::click, MouseButton::right, ButtonState::up};
        break;
    case QSystemTrayIcon::MiddleClick:
        event = {TrayEvent::Kind::click, MouseButton::middle, ButtonState::up};
        break;
    case QSystemTrayIcon::DoubleClick:
        event = {TrayEvent::Kind::double_click, MouseButton::left, ButtonState::up};
        break;
    default:
        return;
    }
    // Qt's own tray on X11 reports a click as its button goes down; the release is awaited here.
    // Other trays report a click that is over, with the button up again.
    if (QGuiApplication::mouseButtons().testFlag(qt_button(event.button))) {
        if (event.kind == TrayEvent::Kind::click) {
            event.state = ButtonState::down;
        }
        pressed_ = event.button;
        QCoreApplication::instance()->installEventFilter(this);
    }
    report(event);
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && pressed_) {
        const auto* release = static_cast<QMouseEvent*>(event);
        if (release->button() == qt_button(*pressed_)) {
            const MouseButton button = *pressed_;
            pressed_.reset();
            QCoreApplication::instance()->removeEventFilter(this);
            // Let go elsewhere, the click is called off.
            if (icon_->geometry().contains(release->globalPosition().toPoint())) {
                report({TrayEvent::Kind::click, button, ButtonState::up});
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void TrayIcon::report(TrayEvent event) {
    if (definition_.on_icon_event) {
        definition_.on_icon_event(event);
    }
}

} // namespace velquor
