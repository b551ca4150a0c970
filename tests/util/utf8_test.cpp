#include "util/utf8.h"

#include <gtest/gtest.h>

#include "util/unicode_class.h"

namespace ferrowhistle::utf8 {
namespace {

TEST(Utf8, CharBeforeReadsOnlyACharacterThatEndsThere) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";  // a, é, 😀
  EXPECT_EQ(char_before(text, 1).ch, U'a');
  const CharAt e = char_before(text, 3);
  EXPECT_EQ(e.ch, U'\u00E9');
  EXPECT_EQ(e.pos, 1u);
  EXPECT_EQ(char_before(text, text.size()).ch, U'\U0001F600');
  EXPECT_EQ(char_before(text, text.size()).len, 4u);
  // Inside a character: one replacement byte.
  const CharAt inside = char_before(text, 2);
  EXPECT_EQ(inside.ch, kReplacement);
  EXPECT_EQ(inside.pos, 1u);
  EXPECT_EQ(inside.len, 1u);
}

TEST(Utf8, CharTestsAreFalsePastEitherEnd) {
  EXPECT_FALSE(char_at_is("ab", 2, text::is_alphanumeric));
  EXPECT_FALSE(char_before_is("ab", 0, text::is_alphanumeric));
  EXPECT_FALSE(char_before_is("ab", 3, text::is_alphanumeric));
  EXPECT_TRUE(char_before_is("ab", 2, text::is_alphanumeric));
  EXPECT_EQ(skip_forward(" \t x", 0, text::is_white_space), 3u);
  EXPECT_EQ(skip_backward("x\xC2\xA0 ", 4, text::is_white_space), 1u);
}

TEST(Utf8, SanitizeReplacesEachInvalidByte) {
  EXPECT_EQ(sanitize("ok \xC3\xA9"), "ok \xC3\xA9");
  EXPECT_EQ(sanitize("\xE2\x82"
                     "x"),
            "\xEF\xBF\xBD\xEF\xBF\xBD"
            "x");
  EXPECT_TRUE(is_ascii("plain text"));
  EXPECT_FALSE(is_ascii("caf\xC3\xA9"));
}

// Outside bytes: a truncated character is one replacement, a byte that can start nothing is one.
TEST(Utf8, DecodeLossyReplacesEachMaximalInvalidSubsequence) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"ok \xC3\xA9\xF0\x9F\x98\x80", "ok \xC3\xA9\xF0\x9F\x98\x80"},
      {"\xE2\x82x", r + "x"},               // euro sign cut short
      {"\xF0\x9F\x98", r},                  // emoji cut short at the end
      {"\x80\xBF", r + r},                  // lone continuation bytes
      {"\xC0\xAF", r + r},                  // overlong: C0 starts nothing
      {"\xED\xA0\x80", r + r + r},          // a surrogate: A0 is not allowed after ED
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"a\xFF"
       "b",
       "a" + r + "b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_lossy(c.bytes), c.text) << c.bytes;
  }
}

// Live typing resumes after the characters already typed, so the count is in characters.
TEST(Utf8, SkipCharsCountsCharactersNotBytes) {
  const std::string text =
      "a\xC3\xA9"
      "cde";  // five characters, the second two bytes long
  EXPECT_EQ(skip_chars(text, 0), text);
  EXPECT_EQ(skip_chars(text, 2), "cde");
  EXPECT_EQ(skip_chars(text, 5), "");
  EXPECT_EQ(skip_chars(text, 9), "");
}

TEST(Utf8, DecodeAllGivesOneScalarPerCharacter) {
  EXPECT_EQ(decode_all("a\xC3\xA9\xF0\x9F\x98\x80"), U"a\u00E9\U0001F600");
  EXPECT_EQ(decode_all("\xE2\x82x"), U"\uFFFD\uFFFDx");
  EXPECT_EQ(decode_all(""), U"");
}

}  // namespace
}  // namespace ferrowhistle::utf8
