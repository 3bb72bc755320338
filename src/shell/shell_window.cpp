#include "shell_window.hpp"

#include <QCloseEvent>

namespace velquor {

ShellWindow::ShellWindow(std::string label, CloseHandler on_close)
    : label_(std::move(label)), on_close_(std::move(on_close)) {}

void ShellWindow::closeEvent(QCloseEvent* event) {
    if (on_close_ && on_close_(label_)) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace velquor
