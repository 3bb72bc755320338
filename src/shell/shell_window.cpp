#include "shell/shell_window.hpp"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace velquor {

ShellWindow::ShellWindow(std::string label, CloseHandler on_close)
    : label_(std::move(label)), on_close_(std::move(on_close)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void ShellWindow::set_view(QWebEngineView* view) {
    view_ = view;
    layout()->addWidget(view);
}

QWebEnginePage* ShellWindow::page() const {
    return view_ == nullptr ? nullptr : view_->page();
}

void ShellWindow::closeEvent(QCloseEvent* event) {
    if (on_close_ && on_close_(label_)) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace velquor
