// The native end of one page's channel: every call from the page arrives here, is checked
// against the page's origin and, for the shell's own operations, the permission table.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWebEnginePage>

#include <set>
#include <string>

namespace velquor {

class ShellCore;

class PageBridge : public QObject {
    Q_OBJECT

public:
    PageBridge(ShellCore& core, QWebEnginePage* page, std::string window_label);

    const std::string& window_label() const { return window_label_; }
    bool listens_to(const std::string& event) const { return listened_.contains(event); }
    void listen(const std::string& event) { listened_.insert(event); }
    void unlisten(const std::string& event) { listened_.erase(event); }

    // Sends the event to the page when it listens to it.
    void deliver(const std::string& event, const std::string& payload_json);

    // Answers {"ok":true,"value":…} or {"ok":false,"error":…} as JSON text.
    Q_INVOKABLE QString invoke(const QString& name, const QString& args_json);

signals:
    void eventFired(const QString& event, const QString& payload_json);

private:
    ShellCore& core_;
    QPointer<QWebEnginePage> page_;
    std::string window_label_;
    std::set<std::string> listened_;
};

} // namespace velquor
