#include "services/cleanup/replacement_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/cleanup/replacement_engine.h"
#include "support/random_text.h"

namespace ferrowhistle::cleanup {
namespace {

// The straightforward form: one apply_replacements per entry.
std::string one_scan_each(std::string_view text, const std::vector<Replacement>& list) {
  std::string out(text);
  for (const Replacement& r : list) out = apply_replacements(out, r.from, r.to, false);
  return out;
}

TEST(ApplyCaselessInOrder, LaterEntriesSeeEarlierResults) {
  struct Case {
    const char* text;
    std::vector<Replacement> list;
    const char* expected;
  };
  const Case cases[] = {
      // A later entry matches text an earlier one inserted, next to original text.
      {"teh claim was filed", {{"teh", "the"}, {"the claim", "The Claim"}}, "The Claim was filed"},
      // An earlier entry removes what a later one would have matched.
      {"sub rogation due", {{"sub rogation", "subrogation"}, {"rogation due", "X"}}, "subrogation due"},
      // Inserted text is not searched again by the entry that inserted it.
      {"teh teh", {{"teh", "the teh"}}, "the teh the teh"},
      // An entry whose replacement has no word joins its neighbours for later entries.
      {"a foo b", {{"foo", ""}, {"a  b", "ok"}}, "ok"},
      {"a foo b", {{"foo", "-"}, {"a - b", "ok"}}, "ok"},
      // Entries the batch does not take: a leading sign, a non-ASCII text or entry.
      {"x -y z", {{"-y", "Y"}, {"x Y", "done"}}, "done z"},
      {"café teh", {{"teh", "the"}, {"CAFÉ", "cafe"}}, "cafe the"},
      {"dosage KG", {{"kg", "kilograms"}}, "dosage kilograms"},
      {"a b", {{"a", "\u00e9"}, {"\u00c9 b", "ok"}}, "ok"},
      // An entry the batch does not take, between entries it does: absent from the text, or
      // present only through what an earlier entry inserted.
      {"teh -y", {{"teh", "the"}, {"-zz", "Q"}, {"the -y", "ok"}}, "ok"},
      {"x -teh", {{"teh", "zz"}, {"-zz", "!"}}, "x !"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(apply_caseless_in_order(c.text, c.list), c.expected) << c.text;
    EXPECT_EQ(apply_caseless_one_by_one(c.text, c.list), c.expected) << c.text;
  }
}

// Random texts from a small vocabulary and random lists from the same words, so that entries often
// overlap, chain and undo one another: the batch must agree with one scan per entry every time.
TEST(ApplyCaselessInOrder, AgreesWithOneScanPerEntry) {
  const std::vector<std::string> words{"a",  "b",  "ab", "Ab",  "AB",  "ba",  "teh", "the", "The",
                                       "c1", "1c", "co", "pay", "a b", "b a", "x-y", "é",   "K"};
  test::RandomTextRecipe recipe;
  recipe.pieces = words;
  recipe.gaps = {" ", " ", " ", ", ", "-", "", "\n", "  "};
  recipe.max_parts = 14;
  recipe.scalar_percent = 1;
  test::RandomText texts(20241213, recipe);

  test::RandomTextRecipe phrase_recipe = recipe;
  phrase_recipe.max_parts = 3;
  phrase_recipe.scalar_percent = 0;
  phrase_recipe.gaps = {" ", " ", "-", ""};
  test::RandomText phrases(77, phrase_recipe);

  for (int round = 0; round < 20000; ++round) {
    const std::string text = texts.next();
    std::vector<std::string> storage;
    const int entries = texts.pick(0, 12);
    for (int i = 0; i < 2 * entries; ++i) {
      std::string phrase = phrases.next();
      // Trailing gaps make some entries start or end with a separator, as a few dictionary rows do.
      if (texts.pick(0, 3) != 0) {
        while (!phrase.empty() && (phrase.back() == ' ' || phrase.back() == '-')) phrase.pop_back();
      }
      storage.push_back(std::move(phrase));
    }
    std::vector<Replacement> list;
    for (int i = 0; i < entries; ++i) list.push_back({storage[2 * i], storage[2 * i + 1]});
    ASSERT_EQ(apply_caseless_in_order(text, list), one_scan_each(text, list)) << "round " << round << ": " << text;
  }
}

}  // namespace
}  // namespace ferrowhistle::cleanup
