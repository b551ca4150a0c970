/*
 * Checks how dictionary rows become an ordered list of pairs, each an alternative and the term
 * that replaces it. Rows are sorted first, and that order settles which row gets an alternative
 * that several of them list. Alternatives are then filtered by length, by overlap with the term
 * and by a per-row set of retired ones. The last test covers the JSON form of the list.
 */
#include "services/dictionary/correction_pairs.h"

#include <gtest/gtest.h>

#include "dictionary_fixture.h"
#include "services/dictionary/stable_ids.h"

namespace ferrowhistle::dictionary {
namespace {

using testing::row;

// The default lookup answers null for every id, which means that no alternative is retired.
std::vector<CorrectionPair> pairs_of(
    std::vector<database::DictionaryTerm> rows,
    const RetiredLookup& retired = [](std::string_view) -> const std::unordered_set<std::string>* { return nullptr; }) {
  return build_correction_pairs(std::move(rows), retired);
}

// Each case differs in one deciding rule while a later rule would often say the opposite: "zz"
// wins over a much longer term because it is a prompt term.
TEST(CorrectionRowOrder, PromptThenGeneralThenLongerThenBytes) {
  struct Case {
    const char* why;
    database::DictionaryTerm first;
    database::DictionaryTerm second;
  };
  const Case cases[] = {
      {"prompt terms first", row("a", "zz", {}, true), row("b", "a much longer term", {}, false)},
      {"general first, ASCII case ignored", row("a", "zz", {}, true, "GENERAL"),
       row("b", "a much longer term", {}, true, "cardiology")},
      {"longer term first", row("a", "longer term", {}), row("b", "short", {})},
      {"then byte order", row("a", "Abc", {}), row("b", "abc", {})},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(correction_row_order(c.first, c.second)) << c.why;
    // The reversed call must be false, as sorting needs a strict order.
    EXPECT_FALSE(correction_row_order(c.second, c.first)) << c.why;
  }
}

// "directors and officers insurance" is ten characters longer than its term and is dropped, while
// "G.A.A.P." is four longer than "GAAP" and stays. The pairs come out by falling term length, and
// within one term the alternatives keep their stored order.
TEST(BuildCorrectionPairs, LengthAndFragmentRules) {
  const auto pairs = pairs_of({
      row("u1", "umbrella policy", {"umbrella", "umbrela policy"}),  // fragment of a longer term: no pair
      row("u2", "directors and officers", {"directors and officers insurance", "directors & officers"}),
      row("u3", "subrogation", {"", "subrogation", "sub rogation"}),  // empty skipped; itself kept
      row("u4", "GAAP", {"G.A.A.P.", "gap"}),                         // at most five longer: kept
  });
  EXPECT_EQ(pairs, (std::vector<CorrectionPair>{
                       {"directors & officers", "directors and officers"},
                       {"umbrela policy", "umbrella policy"},
                       {"subrogation", "subrogation"},
                       {"sub rogation", "subrogation"},
                       {"G.A.A.P.", "GAAP"},
                       {"gap", "GAAP"},
                   }));
}

// "errors and omissions" sorts before "E&O" because it is longer, so it takes "E and O" and the
// shorter term gets no pair. The row for "eando" comes later still, and its "e AND o" counts as
// the same alternative.
TEST(BuildCorrectionPairs, FirstRowInOrderClaimsAnAlternativeWhateverItsCase) {
  const auto pairs = pairs_of({
      row("u1", "E&O", {"E and O"}),
      row("u2", "errors and omissions", {"E and O"}),
      row("u3", "eando", {"e AND o"}, false),
      row("u4", "Zeta", {"zeta term"}, false, "cardiology"),
      row("u5", "Alpha", {"ZETA TERM"}, false),
  });
  EXPECT_EQ(pairs, (std::vector<CorrectionPair>{
                       {"E and O", "errors and omissions"}, {"ZETA TERM", "Alpha"},  // general beats a specialty
                   }));
}

TEST(BuildCorrectionPairs, RetiredAlternativesOnlyForPreloadedIds) {
  const std::string preloaded = stable_dictionary_id("sertraline", "healthcare");
  // The set holds lower-case text, yet it must match the stored "Zoloft", so the comparison
  // ignores case.
  const std::unordered_set<std::string> retired{"zoloft"};
  const RetiredLookup lookup = [&](std::string_view id) -> const std::unordered_set<std::string>* {
    return id == preloaded ? &retired : nullptr;
  };
  // The preloaded row sorts first (longer term) and skips its retired alternative, which does not
  // count as used: the user's own row still claims it.
  const auto pairs = pairs_of(
      {row(preloaded, "sertraline tab", {"Zoloft", "sertaline"}), row("user-1", "sertraline", {"Zoloft"})}, lookup);
  EXPECT_EQ(pairs, (std::vector<CorrectionPair>{{"sertaline", "sertraline tab"}, {"Zoloft", "sertraline"}}));
}

// Each pair is written as a two-element array, alternative first, and an empty list gives an empty
// array and not null.
TEST(BuildCorrectionPairs, JsonIsAnArrayOfPairs) {
  EXPECT_EQ(correction_pairs_json({{"a b", "ab"}, {"c", "d"}}).dump(), R"([["a b","ab"],["c","d"]])");
  EXPECT_EQ(correction_pairs_json({}).dump(), "[]");
}

}  // namespace
}  // namespace ferrowhistle::dictionary
