// How much of a person's text a message quotes, and the checks a text passes before it is stored.
#include "util/text_limits.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrowhistle::text {
namespace {

TEST(TextLimits, QuotesAShortPrefixAtACharacterBoundary) {
  EXPECT_EQ(quoted_prefix("Claims"), "Claims");
  // The limit counts the characters quoted; the ellipsis comes on top of it.
  EXPECT_EQ(quoted_prefix(std::string(7'000'000, 'x')), std::string(kQuotedChars, 'x') + "…");
  EXPECT_EQ(quoted_prefix("äöüß", 2), "äö…");
  // Two characters fit within five, so no ellipsis follows, but the invalid byte is still replaced
  // by U+FFFD.
  EXPECT_EQ(quoted_prefix("a\xff", 5), "a\xEF\xBF\xBD");
}

TEST(TextLimits, NamesALongTextByItsBeginningAndLength) {
  const std::string path = "/home/adjuster/" + std::string(7'000'000, 'x');
  // The folder part is 15 characters long, which leaves kQuotedChars - 15 for the x's and makes
  // 7,000,015 in all.
  EXPECT_EQ(named_briefly(path), "/home/adjuster/" + std::string(kQuotedChars - 15, 'x') + "… (7,000,015 characters)");
  std::string whole;
  // Each "ä" is two bytes, so a limit counted in bytes would cut this text short. Exactly
  // kNamedWholeChars characters stay whole; one more brings the shortened form with the length.
  for (std::size_t i = 0; i < kNamedWholeChars; ++i) whole += "ä";
  EXPECT_EQ(named_briefly(whole), whole);
  EXPECT_EQ(named_briefly(whole + "ä"), quoted_prefix(whole) + " (301 characters)");
  EXPECT_EQ(named_briefly("a\xff"), "a\xEF\xBF\xBD");
}

TEST(TextLimits, StoredTextRules) {
  const StoredText term{"A term", 5};
  // Allowed lets tabs through as well as line breaks: "a\tb\r\n" is exactly five characters and
  // passes, while the escape character is still refused.
  const StoredText dictation{"A transcription", 5, LineBreaks::Allowed};
  const struct {
    std::string text;
    const StoredText& rule;
    std::optional<std::string> refusal;
  } cases[] = {
      {"abcde", term, std::nullopt},
      {"äöüßé", term, std::nullopt},  // characters, not bytes
      {"abcdef", term, "A term can be up to 5 characters."},
      {std::string(7'000'000, 'a'), term, "A term can be up to 5 characters."},
      {"a\tb", term, "A term cannot contain control characters."},
      {std::string("a\0b", 3), term, "A term cannot contain control characters."},
      {"a\xC2\x85", term, "A term cannot contain control characters."},  // U+0085
      {"a\tb\r\n", dictation, std::nullopt},
      {"a\x1b", dictation, "A transcription cannot contain control characters."},
      {"abcdef\x01", dictation, "A transcription can be up to 5 characters."},  // length first
  };
  for (const auto& c : cases) EXPECT_EQ(refuse_stored_text(c.text, c.rule), c.refusal) << c.text;
}

}  // namespace
}  // namespace ferrowhistle::text
