/*
 * These tests cover whole-word search and replace for one pair, for a replacement made on demand
 * and for a batch of pairs. apply_replacements is the yardstick: CaselessReplacements must give
 * the same text as calling it once per pair, each time on the previous result. find_ascii_caseless
 * is a plain search that, unlike the others, also finds text inside longer words.
 */
#include "services/cleanup/replacement_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/random_text.h"

namespace ferrowhistle::cleanup {
namespace {

struct ReplacementCase {
  const char* text;
  const char* from;
  const char* to;
  bool case_sensitive;
  const char* expected;
};

TEST(ApplyReplacements, WholeWordOccurrences) {
  // Letters and digits make up a word, while a hyphen, an apostrophe and an underscore end it. So
  // "pay" is found in "co-pay" and "score" in "under_score", but "2b" is not found in "a2b". In
  // "aaa" both places where "aa" fits touch another letter, so neither counts. An empty search
  // text changes nothing. The two small forms of sigma match each other.
  const ReplacementCase cases[] = {
      {"btw see you", "btw", "by the way", false, "by the way see you"},
      {"BTW and Btw", "btw", "by the way", false, "by the way and by the way"},
      {"BTW see you", "btw", "by the way", true, "BTW see you"},
      {"btw see you", "btw", "By The Way", true, "By The Way see you"},
      {"btws abtw", "btw", "X", false, "btws abtw"},
      {"btw, (btw) btw", "btw", "X", false, "X, (X) X"},
      {"the co-pay is due", "pay", "payment", false, "the co-payment is due"},
      {"don't", "don", "do", false, "do't"},
      {"under_score", "score", "X", false, "under_X"},
      {"teh cat", "teh", "the teh", false, "the teh cat"},
      {"aaa", "aa", "X", false, "aaa"},
      {"aa aaa aa", "aa", "X", false, "X aaa X"},
      {"a2b 2b", "2b", "X", false, "a2b X"},
      {"anything", "", "X", false, "anything"},
      {"", "btw", "X", false, ""},
      {"multi word phrase here", "word phrase", "X", false, "multi X here"},
      // Non-ASCII text or pattern: caseless through the full lowercase mapping.
      {"Der Ärger war groß", "ärger", "Zorn", false, "Der Zorn war groß"},
      {"ÄRGER", "ärger", "Zorn", false, "Zorn"},
      {"Ärgerlich", "ärger", "Zorn", false, "Ärgerlich"},
      {"btw café", "BTW", "by the way", false, "by the way café"},
      {"λόγος.", "λόγοσ", "logos", false, "logos."},
      {"ΛΌΓΟΣ", "λόγος", "logos", false, "logos"},
      // Lowercase mapping, not case folding: ß does not stand for ss.
      {"straße", "STRASSE", "road", false, "straße"},
      {"STRASSE", "strasse", "road", false, "road"},
      // Case-sensitive search is exact, also beyond ASCII.
      {"Ärger ärger", "ärger", "Zorn", true, "Ärger Zorn"},
  };
  for (const ReplacementCase& c : cases) {
    EXPECT_EQ(apply_replacements(c.text, c.from, c.to, c.case_sensitive), c.expected) << c.text << " / " << c.from;
  }
}

TEST(ApplyReplacements, PairsInListOrderSeeEarlierInsertions) {
  std::string text = "pls send it asap";
  for (const auto& [from, to] :
       {std::pair{"pls", "please"}, std::pair{"please", "kindly"}, std::pair{"asap", "soon"}}) {
    // The result is fed back in, so "pls" becomes "please" and the second pair then turns that
    // into "kindly", a word the original text could not have led to.
    text = apply_replacements(text, from, to, false);
  }
  EXPECT_EQ(text, "kindly send it soon");
}

TEST(ApplyReplacements, InvalidBytesComeOutReplaced) {
  // \xC3 opens a two-byte character, but a space follows, so the byte is invalid and comes out as
  // U+FFFD, written EF BF BD in UTF-8.
  EXPECT_EQ(apply_replacements("btw \xC3 x", "btw", "by the way", false), "by the way \xEF\xBF\xBD x");
}

TEST(ApplyReplacementsWith, MakesTheReplacementOnlyForAWholeWordMatch) {
  // Counts calls over the whole test and is not reset, so the final 1 also covers the two searches
  // without a match.
  int made = 0;
  const auto make = [&made] {
    ++made;
    return std::string("by the way");
  };
  // "btw" does occur in this text, but only inside longer words; such a hit must not call make.
  EXPECT_EQ(apply_replacements_with("btws abtw", "btw", make, false), "btws abtw");
  EXPECT_EQ(apply_replacements_with("no trigger here", "btw", make, false), "no trigger here");
  EXPECT_EQ(made, 0);
  // Two matches share one made replacement.
  EXPECT_EQ(apply_replacements_with("BTW and btw \xC3", "btw", make, false), "by the way and by the way \xEF\xBF\xBD");
  EXPECT_EQ(made, 1);
}

// The word index only skips replacements that could not have matched: on random texts and lists
// the result is always that of applying every pair in turn.
TEST(CaselessReplacements, SameAsEveryPairInTurn) {
  test::RandomText random(
      22, test::RandomTextRecipe{.pieces = {"met", "Forman", "met forman", "5", "mg", "a-b", "A", "\xC3\xA9", "K"},
                                 .gaps = {" ", "", "-", ". ", "'"},
                                 .max_parts = 12,
                                 .raw_bytes_percent = 2,
                                 .repeat_percent = 10});
  // Short texts to find, so that many pairs do match.
  test::RandomText needles(
      23, test::RandomTextRecipe{.pieces = {"met", "Forman", "met forman", "5", "mg", "a-b", "A", "\xC3\xA9", "K"},
                                 .gaps = {" ", "", "-"},
                                 .max_parts = 2});
  // Guards against an empty success: if the random pairs hardly ever matched, the comparison would
  // hold without testing anything.
  int changed = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::string text = random.next();
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int n = random.pick(0, 6); n > 0; --n) pairs.emplace_back(needles.next(), random.next());
    CaselessReplacements batch(text);
    std::string expected = text;
    for (const auto& [from, to] : pairs) {
      // The batch keeps its own text between calls, so a later pair must also find words that an
      // earlier one inserted.
      batch.replace(from, to);
      expected = apply_replacements(expected, from, to, false);
    }
    ASSERT_EQ(batch.text(), expected) << "round " << round;
    // Adds one when the final text differs from the start; a round whose pairs undo each other
    // does not count.
    changed += expected != text;
  }
  EXPECT_GT(changed, 300);
}

// Positions are counted in bytes. In the row with two spellings of ärger, Ä takes two bytes, RGER
// four and the space one, so the match starts at 7.
TEST(FindAsciiCaseless, FindsFirstOccurrence) {
  EXPECT_EQ(find_ascii_caseless("Hello World", "WORLD"), 6u);
  EXPECT_EQ(find_ascii_caseless("worldwide world", "world"), 0u);
  EXPECT_EQ(find_ascii_caseless("abc", "abcd"), std::nullopt);
  EXPECT_EQ(find_ascii_caseless("abc", "x"), std::nullopt);
  // Non-ASCII needles are compared byte for byte.
  EXPECT_EQ(find_ascii_caseless("ÄRGER ärger", "ärger"), 7u);
  // Only ASCII letters are compared without case; the bytes of Ä and ä differ, so there is no
  // match.
  EXPECT_EQ(find_ascii_caseless("ÄRGER", "ärger"), std::nullopt);
}

}  // namespace
}  // namespace ferrowhistle::cleanup
