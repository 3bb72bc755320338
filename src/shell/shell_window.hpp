// A labelled top-level window that holds one web view; close requests go to the window-event
// handler. The window exists before its web view, so that it can be created without waiting
// for the web engine to start.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QWebEngineView;
class QWebEnginePage;

namespace velquor {

class ShellWindow : public QWidget {
public:
    // Returns true when the close was refused.
    using CloseHandler = std::function<bool(const std::string& label)>;

    ShellWindow(std::string label, CloseHandler on_close);
    const std::string& label() const { return label_; }

    // Puts the view into the window, which owns it from then on.
    void set_view(QWebEngineView* view);
    QWebEngineView* view() const { return view_; }
    QWebEnginePage* page() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::string label_;
    CloseHandler on_close_;
    QWebEngineView* view_ = nullptr;
};

} // namespace velquor
