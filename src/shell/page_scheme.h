#pragma once
// Serves the embedded pages under ferrowhistle://app/ so that they have an origin of their own
// (module scripts, local storage) and nothing outside the page resources can be reached: the
// scheme has no access to local files, and every page carries a Content-Security-Policy that
// admits only the program's own resources (no remote connections, no local files).
#include <QByteArray>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

class QString;
class QUrl;

namespace ferrowhistle::shell {

// Must run before the QApplication is created.
void register_page_scheme();

inline constexpr const char* kPageContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; object-src 'none'; "
    "base-uri 'none'; form-action 'none'";

// The page with the policy as the first element of its head (before anything it governs).
QByteArray with_content_security_policy(const QByteArray& html);

// The page's first URL, for example ferrowhistle://app/index.html.
QUrl page_url(const QString& page);

// The resource file behind a URL path ("/" is index.html); nothing for paths that leave the
// page resources.
std::optional<QString> page_resource(const QString& url_path);

// The content type the pages are served with, chosen by the file's extension.
QString page_content_type(const QString& resource);

class PageSchemeHandler final : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace ferrowhistle::shell
