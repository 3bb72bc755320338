// The application's own scheme: app://localhost/<path> served from the page table.
#pragma once

#include "config/page_assets.hpp"

#include <QWebEngineUrlSchemeHandler>

class QUrl;

namespace velquor {

inline constexpr char APP_SCHEME[] = "app";
inline constexpr char APP_HOST[] = "localhost";

// Must run before QApplication exists.
void register_app_scheme();

// True for app://localhost/… : the one origin whose pages may talk to the native side.
bool is_app_origin(const QUrl& url);

class AppSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    AppSchemeHandler(PageAssets assets, QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    PageAssets assets_;
};

} // namespace velquor
