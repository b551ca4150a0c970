/*
 * Runs page_may_use() over a table of origins and browser features, in which only notifications
 * and audio capture from the program's own origin are granted.
 */
#include "shell/page_permissions.h"

#include <gtest/gtest.h>

namespace ferrowhistle::shell {
namespace {

TEST(PagePermissions, OnlyTheProgramsOwnPagesMayNotifyAndHearTheMicrophone) {
  using Page = QWebEnginePage;
  struct Case {
    const char* origin;
    Page::Feature feature;
    bool allowed;
  };
  const Case cases[] = {
      {"ferrowhistle://app", Page::Notifications, true},
      {"ferrowhistle://app/", Page::MediaAudioCapture, true},
      // Nothing else the pages do not use, even for them.
      {"ferrowhistle://app", Page::MediaVideoCapture, false},
      {"ferrowhistle://app", Page::MediaAudioVideoCapture, false},
      {"ferrowhistle://app", Page::Geolocation, false},
      {"ferrowhistle://app", Page::DesktopAudioVideoCapture, false},
      // Another origin gets nothing, whatever it looks like.
      {"https://app", Page::MediaAudioCapture, false},
      {"https://example.com", Page::Notifications, false},
      {"ferrowhistle://elsewhere", Page::Notifications, false},
      {"file:///home/user/page.html", Page::MediaAudioCapture, false},
      {"", Page::Notifications, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page_may_use(QUrl(c.origin), c.feature), c.allowed) << c.origin << " " << c.feature;
  }
}

}  // namespace
}  // namespace ferrowhistle::shell
