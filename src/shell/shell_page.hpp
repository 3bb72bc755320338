// A page of one of our windows: it stays on the app scheme; links that leave it, and links with
// target _blank, open in the user's browser instead.
#pragma once

#include <QWebEnginePage>

namespace velquor {

class ShellPage : public QWebEnginePage {
public:
    ShellPage(QWebEngineProfile* profile, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};

// Hands a web address to the desktop's browser; only http, https and mailto ever leave.
void open_externally(const QUrl& url);

} // namespace velquor
