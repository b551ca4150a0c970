/*
 * Tests how the program's pages are served: a URL path is mapped to a resource under :/ui, the
 * resource's extension selects the content type, and the security policy is inserted into the
 * HTML. Paths that cannot be mapped yield no resource.
 */
#include "shell/page_scheme.h"

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

namespace ferrowhistle::shell {
namespace {

TEST(PageResource, MapsUrlPathsIntoThePageResourcesOnly) {
  struct Case {
    const char* path;
    const char* resource;  // nullptr: refused
  };
  // A path with a ".." segment is refused even if it would resolve inside the folder, as
  // /assets/../index.html would. Doubled slashes collapse to one.
  const Case cases[] = {
      {"", ":/ui/index.html"},
      {"/", ":/ui/index.html"},
      {"/index.html", ":/ui/index.html"},
      {"/assets/index-C1aV3LR7.js", ":/ui/assets/index-C1aV3LR7.js"},
      {"/assets//style.css", ":/ui/assets/style.css"},
      {"/../secret", nullptr},
      {"/assets/../index.html", nullptr},
      {"/assets/..", nullptr},
      {"/a\\b", nullptr},
      {"relative.html", nullptr},
  };
  for (const Case& c : cases) {
    const auto resource = page_resource(QString::fromUtf8(c.path));
    if (c.resource == nullptr) {
      EXPECT_FALSE(resource.has_value()) << c.path;
    } else {
      // Must be fatal, since the next line dereferences the optional.
      ASSERT_TRUE(resource.has_value()) << c.path;
      EXPECT_EQ(resource->toStdString(), c.resource) << c.path;
    }
  }
}

TEST(PageContentType, ServesScriptsAsJavaScriptSoModuleScriptsLoad) {
  EXPECT_EQ(page_content_type(":/ui/assets/index.js").toStdString(), "text/javascript; charset=utf-8");
  EXPECT_EQ(page_content_type(":/ui/index.html").toStdString(), "text/html; charset=utf-8");
  // The extension is matched without regard to case.
  EXPECT_EQ(page_content_type(":/ui/assets/style.CSS").toStdString(), "text/css; charset=utf-8");
  EXPECT_EQ(page_content_type(":/ui/icon.svg").toStdString(), "image/svg+xml");
}

TEST(PageContentSecurityPolicy, GoesFirstIntoTheHeadOfEveryPage) {
  const QByteArray meta =
      QByteArray("<meta http-equiv=\"Content-Security-Policy\" content=\"") + kPageContentSecurityPolicy + "\">";
  // The tag follows the complete opening head tag, attributes included, and precedes the script,
  // because a policy in a meta tag does not cover content before it.
  EXPECT_EQ(with_content_security_policy("<html><head lang=\"en\"><script src=\"a.js\"></script></head></html>"),
            "<html><head lang=\"en\">" + meta + "<script src=\"a.js\"></script></head></html>");
  // Without a head the tag goes to the very start.
  EXPECT_EQ(with_content_security_policy("<p>no head</p>"), meta + "<p>no head</p>");
  EXPECT_TRUE(QByteArray(kPageContentSecurityPolicy).startsWith("default-src 'self';"));
}

TEST(PageUrl, NamesThePageUnderTheProgramsOwnOrigin) {
  EXPECT_EQ(page_url("overlay.html").toString().toStdString(), "ferrowhistle://app/overlay.html");
}

}  // namespace
}  // namespace ferrowhistle::shell
