#include "services/cleanup/self_corrections.h"

#include <gtest/gtest.h>

namespace ferrowhistle::cleanup {
namespace {

struct CorrectionCase {
  const char* text;
  const char* expected;
};

TEST(CollapseSelfCorrections, CommaTriggersKeepTheCorrection) {
  const CorrectionCase cases[] = {
      {"I'll call you Tuesday, no wait, Wednesday", "I'll call you Wednesday"},
      {"Send it to John, no, wait, to Mary", "Send it to Mary"},
      {"The dose is 5 mg, wait no, 10 mg", "The dose is 10 mg"},
      {"The dose is 5 mg, wait, no, 10 mg", "The dose is 10 mg"},
      {"Tuesday wait no Wednesday", "Tuesday wait no Wednesday"},
      {"Tuesday, no wait, Wednesday", "Tuesday, no wait, Wednesday"},
      {"I'll call you Tuesday, No Wait, Wednesday", "I'll call you Wednesday"},
      {"call me later, no wait, ", "call me later, no wait,"},
      {"call me later, no wait, ...", "call me later, no wait, ..."},
      {"send the red one, no wait, blue", "send the red one, no wait, blue"},
      // The repeated word is looked for only among the clause's last six words.
      {"to a b c d e f, no wait, to g", "to a b c d e f, no wait, to g"},
      {"to b c d e f, no wait, to g", "to g"},
      // The clause starts after the last clause mark before the trigger.
      {"Yes. I met Ann Smith, no wait, Ann Jones", "Yes. I met Ann Jones"},
      {"first the cat, then the dog, no wait, the bird", "first the cat, then the bird"},
      // A decimal point is not a clause end: the number stays whole.
      {"The dose is 2.5 mg, wait no, 5 mg", "The dose is 5 mg"},
      {"Done. 5 mg, wait no, 10 mg", "Done. 10 mg"},
  };
  for (const CorrectionCase& c : cases) EXPECT_EQ(collapse_self_corrections(c.text), c.expected) << c.text;
}

// A run of capitalised words is one name: the cut takes all of it, but not the capital that
// opens the sentence; an abbreviation's full stop starts no clause.
TEST(CollapseSelfCorrections, NamesAndAbbreviations) {
  const CorrectionCase cases[] = {
      {"pay Capital Auto Credit, no wait, Summit Auto Finance", "pay Summit Auto Finance"},
      {"Pay Capital Auto Credit, no wait, Summit Auto Finance", "Pay Summit Auto Finance"},
      {"The payee, Capital Auto Credit, no wait, Summit", "The payee, Summit"},
      {"send it to Capital, no wait, Summit", "send it to Summit"},
      {"we met Ann on Monday, no wait, Tuesday", "we met Ann on Tuesday"},
      {"call at 2 p.m., wait no, 3 p.m.", "call at 3 p.m."},
      {"call at 9 a.m., no wait, 10 a.m. on Friday", "call at 10 a.m. on Friday"},
      {"from Acme Roofing Inc., no wait, Summit Roofing", "from Summit Roofing"},
      {"see Dr. Lee, no wait, Dr. Patel", "see Dr. Patel"},
      {"on Elm St., no wait, Oak St.", "on Oak St."},
      // An address or a sentence's full stop still ends the clause.
      {"Write to acme.com. Monday, no wait, Tuesday", "Write to acme.com. Monday, no wait, Tuesday"},
      {"It was 2 p.m. Monday, no wait, Tuesday", "It was 2 p.m. Tuesday"},
      {"We met Ann. Monday, no wait, Tuesday", "We met Ann. Monday, no wait, Tuesday"},
  };
  for (const CorrectionCase& c : cases) EXPECT_EQ(collapse_self_corrections(c.text), c.expected) << c.text;
}

// An amount is a number: its currency sign and thousands separators belong to it.
TEST(CollapseSelfCorrections, AmountsAreNumbers) {
  const CorrectionCase cases[] = {
      {"The estimate is $8,200, wait, no, $9,100", "The estimate is $9,100"},
      {"The estimate is $8,200, wait no, $9,100 for the roof", "The estimate is $9,100 for the roof"},
      {"Reserve 8,200 dollars, no wait, 9,100 dollars", "Reserve 9,100 dollars"},
      {"Pay \xE2\x82\xAC"
       "1,500, no, wait, \xE2\x82\xAC"
       "1,800",
       "Pay \xE2\x82\xAC"
       "1,800"},
      {"The deductible is $500, no wait, 1,000", "The deductible is 1,000"},
      // A comma between digits and words is still a clause end.
      {"Paid 8, wait no, the adjuster", "Paid 8, wait no, the adjuster"},
      {"The roof, $500 wait no more", "The roof, $500 wait no more"},
      // Said without commas, a currency or percent sign beside the numbers does not hide them.
      {"The reserve is $8,000 wait no $12,000", "The reserve is $12,000"},
      {"The reserve is 8000 wait no $12,000", "The reserve is $12,000"},
      {"Coverage pays 80% wait no 90%", "Coverage pays 90%"},
      {"Pay \xE2\x82\xAC"
       "900 no wait \xE2\x82\xAC"
       "950",
       "Pay \xE2\x82\xAC"
       "950"},
      {"The reserve is $8,000 wait no $ 12,000", "The reserve is $8,000 wait no $ 12,000"},
  };
  for (const CorrectionCase& c : cases) EXPECT_EQ(collapse_self_corrections(c.text), c.expected) << c.text;
}

TEST(CollapseSelfCorrections, DosesCorrectedWithoutCommas) {
  const CorrectionCase cases[] = {
      {"Give 5 weight no 10 mg", "Give 10 mg"},
      {"Take 5 mg wait no 10 mg", "Take 10 mg"},
      // Spoken quantities get the comma form, but only digits let the comma trigger collapse it.
      {"Take five mg no wait ten mg", "Take five mg, no wait, ten mg"},
      {"Take sixty mg wait no ninety mg", "Take sixty mg, no wait, ninety mg"},
      {"Take 2.5 mg wait no 5 mg daily", "Take 5 mg daily"},
      {"the weight no longer matters", "the weight no longer matters"},
      {"Take mg wait no 10 mg", "Take mg wait no 10 mg"},
      {"5 wait no", "5 wait no"},
      {"5 wait,, no 10", "5 wait,, no 10"},
  };
  for (const CorrectionCase& c : cases) EXPECT_EQ(collapse_self_corrections(c.text), c.expected) << c.text;
}

TEST(CollapseSelfCorrections, RestartPhrasesRetractTheSentence) {
  const CorrectionCase cases[] = {
      {"We met Tuesday. Scratch that. We met Monday.", "We met Monday."},
      {"I went home, scratch that, I stayed in.", "I stayed in."},
      {"Intro. We met Tuesday. scratch that. We met Monday.", "Intro. We met Monday."},
      {"We met Tuesday. Let me start over! We met Monday.", "We met Monday."},
      {"We met Tuesday. scratch that", "We met Tuesday. scratch that"},
      {"We met Tuesday. scratch that more", "We met Tuesday. scratch that more"},
      {"We met Tuesday. scratch that? no", "We met Tuesday. scratch that? no"},
      {"We met Tuesday. scratch that.", ""},
      // The kept part loses its trailing white space, line feeds included.
      {"One.\nTwo scratch that. Three", "One. Three"},
      {"itscratch that. x", "itscratch that. x"},
      {"Give 2.5 mg scratch that. Give 3 mg.", "Give 3 mg."},
      // What is said again starts its sentence; a dot inside an address is no sentence end.
      {"Done. The deductible is $500, scratch that, the deductible is $1,000.", "Done. The deductible is $1,000."},
      {"Write to dana.lee@acme.com, scratch that, write to the agent.", "Write to the agent."},
      {"\xC3\xA9t\xC3\xA9 scratch that. \xC3\xA9t\xC3\xA9 two", "\xC3\x89t\xC3\xA9 two"},
  };
  for (const CorrectionCase& c : cases) EXPECT_EQ(collapse_self_corrections(c.text), c.expected) << c.text;
}

TEST(CollapseSelfCorrections, SpacingIsNormalisedAlways) {
  const CorrectionCase cases[] = {
      {"", ""},
      {"  a   b  ", "a b"},
      {"line one\nline  two", "line one\nline two"},
  };
  for (const CorrectionCase& c : cases) EXPECT_EQ(collapse_self_corrections(c.text), c.expected) << c.text;
}

TEST(CollapseSelfCorrections, Helpers) {
  EXPECT_TRUE(gap_is_separator("a , b", 1, 4));
  EXPECT_TRUE(gap_is_separator("a b", 1, 2));
  EXPECT_FALSE(gap_is_separator("a,b", 1, 2));
  EXPECT_FALSE(gap_is_separator("a ,, b", 1, 5));
  EXPECT_FALSE(gap_is_separator("a - b", 1, 4));
  EXPECT_EQ(normalize_alnum_lower("(Ärger!)"), "ärger");
  EXPECT_EQ(normalize_alnum_lower("..."), "");
}

}  // namespace
}  // namespace ferrowhistle::cleanup
