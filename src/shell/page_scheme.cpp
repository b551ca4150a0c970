/*
 * Makes the embedded pages loadable under a scheme of their own. Once the scheme is registered,
 * page_url builds the addresses and PageSchemeHandler serves the requests for them. A request's
 * path goes through page_resource, which maps it to a resource file or refuses it;
 * page_content_type then picks the type, and HTML also passes through with_content_security_policy
 * before it is sent. Requests that are not GET, name another host or match no file fail.
 */
#include "shell/page_scheme.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <array>
#include <utility>

#include "shell/app_context.h"

namespace ferrowhistle::shell {

void register_page_scheme() {
  QWebEngineUrlScheme scheme(kPageScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Not a local scheme: such pages could only load their own resources with local access, which
  // reaches every file. Only the program's own views ever show these pages.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl page_url(const QString& page) {
  QUrl url;
  url.setScheme(kPageScheme);
  url.setHost(kPageHost);
  url.setPath("/" + page);
  return url;
}

std::optional<QString> page_resource(const QString& url_path) {
  QString path = url_path.isEmpty() || url_path == "/" ? QStringLiteral("/index.html") : url_path;
  if (!path.startsWith('/') || path.contains('\\')) return std::nullopt;
  // Any ".." segment is refused outright rather than resolved.
  for (const QString& segment : path.split('/')) {
    // Compares whole segments: "/a/../b" is refused although it stays inside, while "/a..b"
    // passes.
    if (segment == "..") return std::nullopt;
  }
  const QString cleaned = QDir::cleanPath(path);
  // A path such as "/." cleans down to the root, which names no file.
  if (cleaned == "/") return std::nullopt;
  return QString(kPagesResourceRoot) + cleaned;
}

QString page_content_type(const QString& resource) {
  static const std::array<std::pair<const char*, const char*>, 10> known = {{
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"wasm", "application/wasm"},
  }};
  // Only the last extension counts, in lower case: "app.min.JS" gives "js".
  const QString suffix = QFileInfo(resource).suffix().toLower();
  for (const auto& [extension, type] : known) {
    if (suffix == extension) return type;
  }
  // MatchExtension goes by the name alone, so the file's content is not read to guess a type.
  return QMimeDatabase().mimeTypeForFile(resource, QMimeDatabase::MatchExtension).name();
}

QByteArray with_content_security_policy(const QByteArray& html) {
  const QByteArray meta =
      QByteArray("<meta http-equiv=\"Content-Security-Policy\" content=\"") + kPageContentSecurityPolicy + "\">";
  const qsizetype head = html.indexOf("<head");
  const qsizetype head_end = head < 0 ? -1 : html.indexOf('>', head);
  // Without a head tag the policy goes in front of the whole text. Otherwise it follows the tag:
  // in "<html><head><title>" the tag starts at 6 and ends at 11, so the policy is inserted at 12.
  if (head_end < 0) return meta + html;
  QByteArray out = html;
  out.insert(head_end + 1, meta);
  return out;
}

void PageSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  if (job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const QUrl url = job->requestUrl();
  const auto resource = url.host() == kPageHost ? page_resource(url.path()) : std::nullopt;
  // isFile also turns away folders, which exist in the resources too.
  if (!resource || !QFileInfo(*resource).isFile()) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // The job reads the device after this method has returned, so the file is made the job's child
  // and is deleted with it.
  auto* file = new QFile(*resource, job);
  if (!file->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const QByteArray type = page_content_type(*resource).toUtf8();
  if (!type.startsWith("text/html")) {
    job->reply(type, file);
    return;
  }
  auto* page = new QBuffer(job);
  // HTML is read whole because the policy changes its text. The data is set before opening, since
  // QBuffer ignores setData while it is open.
  page->setData(with_content_security_policy(file->readAll()));
  page->open(QIODevice::ReadOnly);
  job->reply(type, page);
}

}  // namespace ferrowhistle::shell
