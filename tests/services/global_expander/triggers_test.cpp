/*
 * Checks the matching of typed characters against the trigger list, and the bounded buffer of
 * recent typing. A match needs a word start before the trigger and a delimiter after it, and it
 * reports the expansion, how many characters to delete and the delimiter to put back.
 */
#include "services/global_expander/triggers.h"

#include <gtest/gtest.h>

#include "util/utf8.h"

namespace ferrowhistle::global_expander {
namespace {

// Decodes first, so that delete counts are in characters rather than bytes.
std::optional<TriggerMatch> match(std::string_view typed, const std::vector<ActiveTrigger>& triggers) {
  return match_trigger(utf8::decode_all(typed), triggers);
}

TEST(MatchTrigger, FirstTriggerInListOrderWins) {
  const std::vector<ActiveTrigger> triggers{{"addr", "first", false}, {"ADDR", "second", true}};
  const auto found = match("ADDR ", triggers);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->expansion, "first");
  // Four letters and the delimiter.
  EXPECT_EQ(found->delete_count, 5u);
}

TEST(MatchTrigger, CountsCharactersAndFoldsFullLowerCase) {
  // U+0130 lower-cases to "i" and a combining dot: only another U+0130 matches it ignoring case.
  const std::vector<ActiveTrigger> triggers{{"\u00e9t\u0130", "x", false}};
  const auto found = match("\u00c9T\u0130;", triggers);
  ASSERT_TRUE(found);
  // Four characters, though they take six bytes in UTF-8.
  EXPECT_EQ(found->delete_count, 4u);
  EXPECT_EQ(found->delimiter, ";");
  EXPECT_FALSE(match("\u00e9ti;", triggers));
}

TEST(MatchTrigger, LineEndsBecomeOneLineFeed) {
  const std::vector<ActiveTrigger> triggers{{"sig", "x", true}};
  EXPECT_EQ(match("sig\r", triggers)->delimiter, "\n");
  EXPECT_EQ(match("sig\n", triggers)->delimiter, "\n");
  EXPECT_EQ(match("sig\t", triggers)->delimiter, "\t");
}

TEST(MatchTrigger, NeedsADelimiterAndAWordStart) {
  // The empty trigger must not match, even where a lone space is typed.
  const std::vector<ActiveTrigger> triggers{{"sig", "x", true}, {"", "never", true}};
  for (std::string_view typed : {"sig", "sig-", "sig(", "xsig ", "1sig ", "(sig ", "'sig ", " "}) {
    EXPECT_FALSE(match(typed, triggers)) << typed;
  }
  for (std::string_view typed : {"sig ", "a sig ", "a)sig ", "a,sig ", "a}sig?", "\u00a0sig."}) {
    EXPECT_TRUE(match(typed, triggers)) << typed;
  }
}

TEST(TypedBuffer, KeepsTheLatestCharacters) {
  TypedBuffer buffer;
  for (int i = 0; i < 128; ++i) buffer.push(U'a');
  EXPECT_EQ(buffer.chars().size(), 128u);
  buffer.push(U'b');
  // The 129th character triggers the cut: the latest 64 stay and the new one joins them.
  EXPECT_EQ(buffer.chars().size(), 65u);
  EXPECT_EQ(buffer.chars().back(), U'b');
}

}  // namespace
}  // namespace ferrowhistle::global_expander
