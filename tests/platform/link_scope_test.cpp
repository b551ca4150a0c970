/*
 * Checks is_openable_link against links it must accept and links it must refuse.
 */
#include "platform/link_scope.h"

#include <gtest/gtest.h>

TEST(LinkScopeTest, OnlyMailTelephoneAndWebLinksWithContentOpen) {
  using ferrowhistle::platform::is_openable_link;
  EXPECT_TRUE(is_openable_link("https://example.org/help"));
  EXPECT_TRUE(is_openable_link("http://a"));
  EXPECT_TRUE(is_openable_link("mailto:support@example.org"));
  EXPECT_TRUE(is_openable_link("tel:+15551234"));
  EXPECT_FALSE(is_openable_link("https://"));
  EXPECT_FALSE(is_openable_link("https://..."));
  EXPECT_FALSE(is_openable_link("file:///etc/passwd"));
  EXPECT_FALSE(is_openable_link("javascript:alert(1)"));
  // The scheme must be in lower case.
  EXPECT_FALSE(is_openable_link("HTTPS://example.org"));
}
