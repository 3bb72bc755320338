// A labelled top-level window holding one web view; close requests go to the window-event handler.
#pragma once

#include <QWebEngineView>

#include <functional>
#include <string>

namespace velquor {

class ShellWindow : public QWebEngineView {
public:
    // Returns true when the close was refused.
    using CloseHandler = std::function<bool(const std::string& label)>;

    ShellWindow(std::string label, CloseHandler on_close);
    const std::string& label() const { return label_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::string label_;
    CloseHandler on_close_;
};

} // namespace velquor
