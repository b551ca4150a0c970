// The small word-level passes: label casing, the spoken percent, American spelling and the
// edition misrecognitions.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "services/cleanup/american_spelling.h"
#include "services/cleanup/edition_misrecognitions.h"
#include "services/cleanup/label_prefixes.h"
#include "services/cleanup/spoken_percent.h"

namespace ferrowhistle::cleanup {
namespace {

// A row whose two strings are equal pins text that the pass must leave alone. Both pointers refer
// to string literals, so they stay valid for the whole run.
struct FixCase {
  const char* text;
  const char* expected;
};

// A label counts only as the first word of its line, after optional spaces or tabs, with the colon
// directly behind it. So "see re: above" and "cc : x" stay, and in "bcc: ps: x" just the first
// label changes.
TEST(CapitalizeLabelPrefixes, LowerCaseLabelsThatOpenALine) {
  // Casing depends on how the label arrives: "cc" becomes "CC", but "Cc" is already an accepted
  // form and stays. "Ps" and "Fyi" still go to full capitals, and a mixed form such as "rE" is not
  // touched.
  const FixCase cases[] = {
      {"cc: Dr Smith", "CC: Dr Smith"},
      {"  re: budget", "  Re: budget"},
      {"\tdx: asthma\nplan: rest\nfyi: see notes\nbcc: ps: x", "\tDx: asthma\nPlan: rest\nFYI: see notes\nBCC: ps: x"},
      {"subject: renewal\n", "Subject: renewal\n"},
      {"see re: above", "see re: above"},
      {"Re: above", "Re: above"},
      {"rE: above", "rE: above"},
      // The capital a spoken break gives: a label that is only ever written in capitals takes them.
      {"See you Friday\n\nPs: bring the estimate", "See you Friday\n\nPS: bring the estimate"},
      {"Fyi: gutters next\nCc: Maria\nBcc: Dana", "FYI: gutters next\nCc: Maria\nBcc: Dana"},
      {"Psst: x", "Psst: x"},
      {"cc : x", "cc : x"},
      {"memo: x", "memo: x"},
      {"recc: x", "recc: x"},
      {"", ""},
      {"\n\n", "\n\n"},
  };
  for (const FixCase& c : cases) EXPECT_EQ(capitalize_label_prefixes(c.text), c.expected) << c.text;
}

// The spoken word goes together with the spaces before it, so "50%  Per Cent" ends as "50%". It
// needs at least one space after the sign and must end there: a digit, a letter or the two UTF-8
// bytes of an accented letter directly behind it keep it.
TEST(DropSpokenPercent, TheWordAfterThePercentSign) {
  const FixCase cases[] = {
      {"50% percent", "50%"},
      {"50%  Per Cent", "50%"},
      {"a 5% per cent rise and 10% PERCENT, then", "a 5% rise and 10%, then"},
      {"50% percentage", "50% percentage"},
      {"50%percent", "50%percent"},
      {"50% per  cent", "50% per  cent"},
      {"50% percent2", "50% percent2"},
      {"50% percent\xC3\xA9", "50% percent\xC3\xA9"},
      {"100%% percent", "100%%"},
      {"percent 5%", "percent 5%"},
      {"", ""},
  };
  for (const FixCase& c : cases) EXPECT_EQ(drop_spoken_percent(c.text), c.expected) << c.text;
}

// A word with just a leading capital is respelled where a sentence opens, and the result keeps the
// capital. After a full stop "Colour matters" changes, while "We met Colour there" does not.
TEST(AmericanizeSpelling, CaseAndSentenceStart) {
  const vocabulary::WordSet none;
  // Line breaks, "!" and "?" open a sentence, a colon does not. An opening bracket is looked
  // through: "(Colour)" changes at the start of the text but not after "and". A closing apostrophe
  // leaves "colours'" a whole word, whereas "colour's" is skipped.
  const FixCase cases[] = {
      {"The colour is nice. Colour matters.", "The color is nice. Color matters."},
      {"We met Colour there", "We met Colour there"},  // a capitalised word inside a sentence may be a name
      {"COLOUR", "COLOR"},
      {"cOLOUR", "cOLOUR"},
      {"colour's colour2", "colour's colour2"},
      {"\"Colour\" and (Colour) and 'colour", "\"Color\" and (Colour) and 'color"},
      {"(Colour)", "(Color)"},
      {"ok: Colour", "ok: Colour"},
      {"new\nColour! Honour? Licence", "new\nColor! Honor? License"},
      {"paediatric oedema, anaemic licences and judgements", "pediatric edema, anemic licenses and judgments"},
      {"colours'", "colors'"},
      {"", ""},
  };
  for (const FixCase& c : cases) EXPECT_EQ(americanize_spelling(c.text, none), c.expected) << c.text;
}

TEST(AmericanizeSpelling, TermWordsKeepTheirSpelling) {
  // One lower-case term protects every casing of that exact word. The plural "centres" is a
  // different word, so it is still respelled.
  const vocabulary::WordSet terms{"centre"};
  EXPECT_EQ(americanize_spelling("centre. Centre CENTRE centres", terms), "centre. Centre CENTRE centers");
}

// The result is appended, so text already gathered in out survives, and word is left empty, ready
// to collect the next one.
TEST(LookupAmericanSpelling, AppendsAndEmptiesTheWord) {
  std::string word = "Colour";
  std::string out = "x ";
  lookup_american_spelling({}, word, out, true);
  EXPECT_EQ(out, "x Color");
  EXPECT_TRUE(word.empty());
}

// Each edition has its own corrections, and its name is matched without regard to case, as the
// "Healthcare" row shows. The "general" row and the row without an edition return their text as it
// came.
TEST(FixEditionMisrecognitions, WholeWordsOfTheEdition) {
  struct EditionCase {
    std::optional<std::string_view> edition;
    const char* text;
    const char* expected;
  };
  // Replacements can bring their own casing: "Ephibrile" becomes "afebrile" and "Policer Holder"
  // becomes "policyholder". Matches end at word boundaries, so "de" in "EBIT debt" and "un" in
  // "sun premium" do not count. The split decimal is joined for "0. 9" but not for "0. 95".
  const EditionCase cases[] = {
      {"healthcare", "Diabetes malitis", "Diabetes mellitus"},
      {"healthcare", "Ephibrile, bibascular crackles", "afebrile, bibasilar crackles"},
      {"healthcare", "syncopated rhythm", "syncopated rhythm"},
      {"healthcare", "a syncopate episode", "a syncope episode"},
      {"healthcare", "creatinine is 0. 9 today, creatinine is 0. 95", "creatinine is 0.9 today, creatinine is 0. 95"},
      {"healthcare", "EGFAR and egfa", "eGFR and eGFR"},
      {"Healthcare", "lissanol pro 10 mg", "lisinopril 10 mg"},
      {"finance", "adjusted EBIT de margin", "adjusted EBITDA margin"},
      {"finance", "the EBIT de bridge", "the EBITDA bridge"},
      {"finance", "EBIT debt", "EBIT debt"},
      {"insurance", "workers compensation", "workers' compensation"},
      {"insurance", "un premium, un-premium", "earned premium, earned premium"},
      {"insurance", "sun premium", "sun premium"},
      {"insurance", "POLICER holder and Policer Holder", "policyholder and policyholder"},
      {"legal", "coverage council", "coverage counsel"},
      {"general", "workers compensation", "workers compensation"},
      {std::nullopt, "Diabetes malitis", "Diabetes malitis"},
  };
  for (const EditionCase& c : cases) {
    EXPECT_EQ(fix_edition_misrecognitions(c.text, c.edition), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace ferrowhistle::cleanup
