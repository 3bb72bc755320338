#include "shell/app_scheme.hpp"

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace velquor {

void register_app_scheme() {
    QWebEngineUrlScheme scheme(APP_SCHEME);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                    QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

bool is_app_origin(const QUrl& url) {
    return url.scheme() == QLatin1String(APP_SCHEME) && url.host() == QLatin1String(APP_HOST) &&
           url.port() == -1 && url.userInfo().isEmpty();
}

AppSchemeHandler::AppSchemeHandler(PageAssets assets, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), assets_(assets) {}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (!is_app_origin(url)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    const QByteArray path = url.path(QUrl::FullyDecoded).toUtf8();
    const std::string_view key(path.constData(), static_cast<std::size_t>(path.size()));
    auto bytes = read_page_file(assets_, key);
    if (!bytes) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* body = new QBuffer(job);
    body->setData(bytes->data(), static_cast<qsizetype>(bytes->size()));
    const std::string_view mime = page_mime_type(key);
    job->reply(QByteArray(mime.data(), static_cast<qsizetype>(mime.size())), body);
}

} // namespace velquor
