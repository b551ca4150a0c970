/*
 * Feeds small JSON documents to the update source parser and checks either the parsed result or
 * the exact error text, then exercises base64 decoding and version comparison on their own. A feed
 * without a key still parses, so callers have to ask configured() as well as check that parsing
 * succeeded.
 */
#include "services/updates/update_source.h"

#include <gtest/gtest.h>

#include "services/updates/update_feed.h"

using namespace ferrowhistle::updates;

namespace {

// 32 bytes 0x00..0x1f.
constexpr const char* kKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

// Joins the texts without JSON escaping, so a quote or backslash in either argument would change
// the document itself.
std::string fmt_source(const std::string& feed, const std::string& key) {
  return R"({"feed": ")" + feed + R"(", "public_key": ")" + key + R"("})";
}

TEST(UpdateSourceTest, TheBuiltInSourceNamesNothingAndAnEmptySourceIsNotConfigured) {
  const auto built_in = load_update_source();
  EXPECT_FALSE(built_in.configured());
  EXPECT_TRUE(built_in.feed.empty());
  EXPECT_FALSE(built_in.public_key);
  const auto half = parse_update_source(R"({"feed": "https://releases.test/feed.json", "public_key": ""})");
  ASSERT_TRUE(half);
  EXPECT_FALSE(half->configured()) << "a feed without a key is never read";
}

TEST(UpdateSourceTest, ReadsAnHttpsFeedAndA32ByteKeyAndNamesWhatIsWrong) {
  const auto good = parse_update_source(fmt_source("https://releases.test/feed.json", kKey));
  ASSERT_TRUE(good) << good.error();
  EXPECT_TRUE(good->configured());
  EXPECT_EQ((*good->public_key)[31], 0x1f);

  // The four base64 characters of the third case can carry at most three bytes, so a well-formed
  // key of the wrong length gets the same error as text that is not base64.
  const struct {
    std::string document;
    std::string error;
  } bad[] = {
      {fmt_source("http://releases.test/feed.json", kKey), "feed must be an https address without user"},
      {fmt_source("https://user@releases.test/", kKey), "feed must be an https address without user"},
      {fmt_source("https://releases.test/feed.json", "AAEC"), "public_key must be the base64 form of 32 bytes"},
      {fmt_source("https://releases.test/feed.json", "not base64!"), "public_key must be the base64 form of 32 bytes"},
      {R"({"feed": 7})", "feed must be a text"},
      {"[]", "not a JSON object"},
  };
  for (const auto& c : bad) {
    const auto parsed = parse_update_source(c.document);
    ASSERT_FALSE(parsed) << c.document;
    EXPECT_EQ(parsed.error(), c.error) << c.document;
  }
}

TEST(UpdateSourceTest, PlainHttpToThisMachineOnlyWhenTheTestsAllowIt) {
  const std::string loopback = fmt_source("http://127.0.0.1:8080/feed.json", kKey);
  EXPECT_FALSE(parse_update_source(loopback));
  EXPECT_TRUE(parse_update_source(loopback, true));
  // The flag opens plain http for the loopback address alone; another host is still refused with
  // it set.
  EXPECT_FALSE(parse_update_source(fmt_source("http://releases.test/feed.json", kKey), true));
}

TEST(UpdateSourceTest, Base64IsStrict) {
  EXPECT_EQ(decode_base64("aGk="), "hi");
  EXPECT_EQ(decode_base64("aGkh"), "hi!");
  // Refused here are empty input, missing padding, padding before the end, a character outside the
  // alphabet and padding with no data.
  for (const char* bad : {"", "aGk", "a=Gk", "aGk*", "====", "aG=k"}) EXPECT_FALSE(decode_base64(bad)) << bad;
}

TEST(UpdateFeedTest, VersionsCompareAsDottedWholeNumbers) {
  // Parts compare as numbers, so 1.10.0 is above 1.9.2, and a missing part counts as zero, so 0.1
  // equals 0.1.0. A leading v is ignored.
  const struct {
    const char* left;
    const char* right;
    int order;
  } cases[] = {
      {"1.10.0", "1.9.2", 1}, {"0.1.0", "0.1", 0},    {"v0.2.0", "0.1.9", 1},
      {"0.1.0", "0.1.0", 0},  {"0.0.9", "0.1.0", -1}, {"2", "1.99.99.99", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(compare_versions(c.left, c.right), c.order) << c.left << " " << c.right;
  // Four parts are accepted above, five are not, and an empty part is refused even at the end.
  for (const char* bad : {"", "1..2", "1.2-beta", "1.2.3.4.5", "x", "1.-2", "1.2."}) {
    EXPECT_FALSE(compare_versions(bad, "1.0")) << bad;
  }
}

}  // namespace
