/*
 * Checks the helpers that tidy dosage wording and compare what two phrases prescribe. Two of them
 * rewrite text and run through expect_rewrites, while the others answer questions about words or
 * gather units. collect_word_tokens also prepares the input of find_changed_drug_word, which takes
 * the second phrase as a set, as text and as an ordered list, so all three must come from the same
 * string.
 */
#include "services/context_rules/dose_units.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "rewrite_case.h"
#include "services/context_rules/drug_changes.h"
#include "services/vocabulary/word_lists.h"

namespace ferrowhistle::context_rules {
namespace {

using testing::RewriteCase;

// Number and unit must fill the token from its start: "x5mg", "5mgs" and the malformed numbers
// "5.mg" and "1.2.5mg" stay whole. Punctuation, a slash or a no-break space may follow the unit.
TEST(SplitNumberUnitTokens, SeparatesNumbersFromUnitsWrittenAgainstThem) {
  // "10IU" is not split, although normalize_dose_units does count "IU" as a unit. The two helpers
  // accept different spellings.
  const RewriteCase cases[] = {
      {"5mg", "5 mg"},
      {"take 5mg/day", "take 5 mg/day"},
      {"(0.5ML)", "(0.5 ML)"},
      {"12.5mcg, twice", "12.5 mcg, twice"},
      {"10units", "10 units"},
      {"2meq. 3mmol;", "2 meq. 3 mmol;"},
      {"5mg\u00a0daily", "5 mg\u00a0daily"},
      {"5 mg/day", "5 mg/day"},
      {"10 IU", "10 IU"},
      {"10IU", "10IU"},
      {"5.mg", "5.mg"},
      {"1.2.5mg", "1.2.5mg"},
      {"5mgs", "5mgs"},
      {"x5mg", "x5mg"},
  };
  testing::expect_rewrites(cases, split_number_unit_tokens);
}

// Commas go once a drug, a dose and a following phrase such as a frequency are found together.
// "For pain" does not complete the phrase, so even the comma after the drug stays. In the
// corrected dose, just the comma after "50 mg" goes, which keeps "wait, no," readable.
TEST(DropDosePhraseCommas, JoinsDrugDoseAndFrequency) {
  // The dose needs words in front of it, but not too many: "Held it then" is accepted, five words
  // are not. A spoken "period" or a number there also blocks the join.
  const RewriteCase cases[] = {
      {"Metoprolol, 25 mg, twice daily.", "Metoprolol 25 mg twice daily."},
      {"Metoprolol 25 mg, wait, no, 50 mg, twice daily", "Metoprolol 25 mg, wait, no, 50 mg twice daily"},
      {"Metoprolol, 25 mg, with food", "Metoprolol 25 mg with food"},
      {"Metoprolol, 25 mg, daily,", "Metoprolol 25 mg daily"},
      {"Metoprolol, 25mg, every 4 hours", "Metoprolol 25mg every 4 hours"},
      {"Metoprolol, 25 mg, daily. Lisinopril, 10 mg, daily.", "Metoprolol 25 mg daily. Lisinopril 10 mg daily."},
      {"Metoprolol, 25 mg, daily\nAspirin, 81 mg, daily", "Metoprolol 25 mg daily\nAspirin 81 mg daily"},
      {"Held it then 25 mg, daily", "Held it then 25 mg daily"},
      // Unchanged rows.
      {"25 mg, daily", "25 mg, daily"},
      {"One two three four five 25 mg, daily", "One two three four five 25 mg, daily"},
      {"Take 2, 25 mg, daily", "Take 2, 25 mg, daily"},
      {"Metoprolol, 25 mg, for pain", "Metoprolol, 25 mg, for pain"},
      {"Metoprolol, 25 mg, for pain,", "Metoprolol, 25 mg, for pain,"},
      {"Held it period 25 mg, daily", "Held it period 25 mg, daily"},
      {"Use q.d., 25 mg, daily", "Use q.d., 25 mg, daily"},
      {"", ""},
  };
  testing::expect_rewrites(cases, drop_dose_phrase_commas);
}

TEST(DoseWords, UnitAndFrequencyWords) {
  EXPECT_TRUE(is_dose_unit_word("Tablets"));
  EXPECT_FALSE(is_dose_unit_word("iu"));
  // The same "4" appears in three places because a number counts as a frequency only through its
  // neighbours, which is why the function takes the list and an index.
  const std::vector<DoseSpan> words = {{"every", false}, {"4", false}, {"4", false}, {"hours.", false}, {"4", false}};
  EXPECT_TRUE(is_frequency_word(words, 0));
  EXPECT_TRUE(is_frequency_word(words, 1));   // after "every"
  EXPECT_TRUE(is_frequency_word(words, 2));   // before "hours"
  EXPECT_TRUE(is_frequency_word(words, 3));   // trailing full stop removed
  EXPECT_FALSE(is_frequency_word(words, 4));  // a number alone
  EXPECT_FALSE(is_frequency_word(words, 5));  // past the end
}

// Spellings of one unit collapse to one name, so "5mg or 10 milligrams" gives just "mg". Amounts
// are not converted: "500 ug" and "0.5 mg" are equal doses but yield two units.
TEST(NormalizeDoseUnits, NamesEachUnitOnce) {
  using Units = std::set<std::string>;
  EXPECT_EQ(collect_word_tokens("Metoprolol-ER 25mg!"), (std::vector<std::string>{"metoprolol", "er", "25mg"}));
  EXPECT_EQ(normalize_dose_units("Take 5mg or 10 milligrams"), (Units{"mg"}));
  EXPECT_EQ(normalize_dose_units("500 ug vs 0.5 mg"), (Units{"mcg", "mg"}));
  EXPECT_EQ(normalize_dose_units("10 IU, 2 millilitres, 3 MEQ"), (Units{"unit", "ml", "meq"}));
  EXPECT_EQ(normalize_dose_units("5g and 2l"), (Units{"g", "l"}));
  EXPECT_EQ(normalize_dose_units("g l 5 gm"), (Units{"g"}));  // bare g and l do not count
  EXPECT_EQ(normalize_dose_units("no doses here"), Units{});
}

// The result is the index in phrase A of a drug word that B no longer names, or nothing if there
// is none.
TEST(FindChangedDrugWord, KeepsDrugsThatPhraseBStillNames) {
  // Just these two names count as drugs, so "take" is passed over and the metoprolol behind it is
  // reported at index 1.
  const vocabulary::WordLists lists({"", "metoprolol\nlisinopril\n", "{}"});
  struct Row {
    std::vector<std::string> a;
    std::string b;
    std::optional<std::size_t> expected;
  };
  // "metaprolol" differs from "metoprolol" in one letter of ten, well inside the limit of four
  // that two fifths allows.
  const std::vector<Row> rows = {
      {{"metoprolol"}, "metoprolol succinate", std::nullopt},  // one of B's words
      {{"metoprolol"}, "xmetoprololx", std::nullopt},          // inside B's text
      {{"metoprolol"}, "meto prolol", std::nullopt},           // B's words written together
      {{"metoprolol"}, "metaprolol", std::nullopt},            // within two fifths
      {{"metoprolol"}, "lisinopril", 0},
      {{"take", "metoprolol"}, "", 1},
      {{"take", "daily"}, "lisinopril", std::nullopt},  // no drug word in A
  };
  for (const auto& row : rows) {
    const auto words_b = collect_word_tokens(row.b);
    const vocabulary::WordSet set_b(words_b.begin(), words_b.end());
    EXPECT_EQ(find_changed_drug_word(lists, row.a, set_b, row.b, words_b), row.expected) << row.b;
  }
}

}  // namespace
}  // namespace ferrowhistle::context_rules
