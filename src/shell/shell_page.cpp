#include "shell/shell_page.hpp"

#include "shell/app_scheme.hpp"

#include <QDesktopServices>

namespace velquor {

namespace {

// The target of a _blank link: never shown, it forwards its first navigation to the browser.
class ExternalLinkPage : public QWebEnginePage {
public:
    ExternalLinkPage(QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        open_externally(url);
        deleteLater();
        return false;
    }
};

} // namespace

void open_externally(const QUrl& url) {
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("mailto")) {
        QDesktopServices::openUrl(url);
    }
}

ShellPage::ShellPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {}

bool ShellPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) {
    if (is_app_origin(url)) {
        return true;
    }
    if (main_frame && type == NavigationTypeLinkClicked) {
        open_externally(url);
    }
    return false;
}

QWebEnginePage* ShellPage::createWindow(WebWindowType) {
    return new ExternalLinkPage(profile(), this);
}

} // namespace velquor
