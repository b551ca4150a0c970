// The pass end to end: one row per behaviour of the joined windows, the single-word snap and its
// real-word analysis, and the edition and language switches.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "services/term_snap/term_snap.h"
#include "snap_fixture.h"

namespace ferrowhistle::term_snap {
namespace {

using testing::index_of;

// `edition` and `specialty` go into building the index, while `english` is an argument of the call
// itself. A row whose `expected` equals its `input` demands that the pass leaves the text alone;
// the refusals are tested this way.
struct PassCase {
  const char* name;
  const char* edition;
  const char* specialty;
  bool english;
  const char* input;
  const char* expected;
};
// Rows show as their description in listings and failures, not as raw bytes.
void PrintTo(const PassCase& c, std::ostream* out) { *out << c.name; }

// The rows share this one list, so a term added here can change the outcome of a row that seems
// unrelated. Several terms lie one letter from an input: zorvolin is as near to zorvalin as to
// zorvelin, so spelling alone cannot choose between them, and statin lacks just the last letter of
// statine yet must stay.
const std::vector<std::string_view> kTerms = {
    "methotrexate", "teezolamine", "capmetra", "EpiPen", "phenobarbital", "amoxicillin", "infestations", "calibrators",
    "calibers",     "leukamia",    "statine",  "zoltam", "zentrobolix",   "felfanaf",    "zorvalin",     "zorvelin"};

// A window is matched on its pieces run together: metho + tre + xate reads as methotrexate, and a
// spelled T reads as tee, so T + zolamine reads as teezolamine. The switch rows repeat inputs from
// the healthcare English rows with one setting changed: "give metho trexate" is joined there, but
// stays as it is under insurance or with `english` false. A change to one of these inputs should
// be made in its partner too, or the pair no longer isolates the switch.
const PassCase kPassCases[] = {
    // Joined windows (healthcare, English).
    {"window at sentence start gets a capital", "healthcare", "", true, "metho trexate daily.", "Methotrexate daily."},
    {"window mid-sentence keeps lowercase", "healthcare", "", true, "give metho trexate daily",
     "give methotrexate daily"},
    {"window of three tokens", "healthcare", "", true, "give metho tre xate now", "give methotrexate now"},
    {"hyphen only joins after one letter", "healthcare", "", true, "give metho-trexate", "give metho-trexate"},
    {"window followed by a word character", "healthcare", "", true, "give metho trexate's dose",
     "give metho trexate's dose"},
    {"two spaces are not a window gap", "healthcare", "", true, "give metho  trexate", "give metho  trexate"},
    {"spelled capital letter reads as its name", "healthcare", "", true, "give T zolamine now", "give teezolamine now"},
    {"letter with full stop at sentence start", "healthcare", "", true, "T. zolamine", "Teezolamine"},
    {"letter with hyphen", "healthcare", "", true, "so T-zolamine", "so teezolamine"},
    {"capitals after the first letter: no window", "healthcare", "", true, "Give METHO TREXATE", "Give METHO TREXATE"},
    {"article joined to a vowel term", "healthcare", "", true, "a moxicillin", "Amoxicillin"},
    {"a term heard whole stays", "healthcare", "", true, "methotrexate", "methotrexate"},
    // Single words.
    {"formatting leftover copied", "healthcare", "", true, "the capMeta and capmeta", "the capMeta and capmetra"},
    {"heard case applied, own capitals kept", "healthcare", "", true, "epipan and Epipan and EPIPAN",
     "EpiPen and EpiPen and EPIPEN"},
    {"sound fallback only for stand-alone words", "healthcare", "", true, "fenobarbitol, x-fenobarbitol",
     "phenobarbital, x-fenobarbitol"},
    {"spelling guard refuses a far spelling", "healthcare", "", true, "phelphanaph", "phelphanaph"},
    {"five letters never snapped", "healthcare", "", true, "zolta", "zolta"},
    {"never-snapped word", "healthcare", "", true, "a statin", "a statin"},
    {"British infix respelling is a real word", "healthcare", "", true, "leukaemia", "leukaemia"},
    {"derived ending kept by the replacement", "healthcare", "", true, "infectations", "infestations"},
    {"agent noun -ers may become -ors", "healthcare", "", true, "calibraters", "calibrators"},
    {"real plural never replaced", "healthcare", "", true, "calibres", "calibres"},
    {"longer term holding the letters in order", "insurance", "", true, "zentrolix", "zentrobolix"},
    {"ambiguous spelling: left alone", "insurance", "", true, "zorvolin", "zorvolin"},
    {"ambiguous spelling: specialty word decides", "healthcare", "cardiology", true, "zorvolin", "zorvalin"},
    // Switches.
    {"other edition: no windows", "insurance", "", true, "give metho trexate", "give metho trexate"},
    {"other edition: no sound fallback", "insurance", "", true, "fenobarbitol", "fenobarbitol"},
    {"other edition: spelling snap still works", "insurance", "", true, "infectations", "infestations"},
    {"not English: no windows", "healthcare", "", false, "give metho trexate", "give metho trexate"},
    {"not English: no sound fallback", "healthcare", "", false, "fenobarbitol", "fenobarbitol"},
    {"no tokens", "healthcare", "", true, "12 / 7 — ½", "12 / 7 — ½"},
};

class PassTable : public ::testing::TestWithParam<PassCase> {};

// The index is built anew for each row, because edition and specialty are fixed when it is made.
TEST_P(PassTable, SnapsAsExpected) {
  const PassCase& c = GetParam();
  const auto index = index_of(kTerms, c.edition, c.specialty);
  EXPECT_EQ(snap_terms(c.input, *index, c.english), c.expected) << c.name;
}

// GoogleTest wants parameter names that are unique and free of spaces and punctuation, so the row
// descriptions pass through `test_name` first. Two rows whose descriptions come out the same would
// clash.
INSTANTIATE_TEST_SUITE_P(Rows, PassTable, ::testing::ValuesIn(kPassCases),
                         [](const auto& info) { return testing::test_name(info.param.name); });

TEST(SnapTerms, IndexWithoutTermWordsReturnsTextUnchanged) {
  // "short" has five letters, and "CT scan" splits into words of two and four, so no word is long
  // enough to be a snap target. The text below would be changed by the healthcare rows' terms, so
  // an unchanged result shows that the empty list ends the matter.
  const auto index = index_of({"short", "CT scan"});  // no word of six letters or more
  EXPECT_TRUE(index->term_words.empty());
  EXPECT_EQ(snap_terms("fenobarbitol metho trexate", *index, true), "fenobarbitol metho trexate");
}

struct CaseRow {
  const char* heard;
  const char* replacement;
  const char* expected;
};

// Two or more capitals and nothing else make the whole replacement upper case, so CT turns scan
// into SCAN. A single leading capital raises just the first letter: Metho gives Methotrexate. In
// lower case the replacement keeps its own capitals, as epipan to EpiPen shows.
TEST(MatchHeardCase, Table) {
  const CaseRow rows[] = {
      {"EPIPAN", "EpiPen", "EPIPEN"},        {"Epipan", "EpiPen", "EpiPen"},
      {"epipan", "EpiPen", "EpiPen"},        {"Metho", "methotrexate", "Methotrexate"},
      {"X", "methotrexate", "Methotrexate"},  // one capital is not an acronym
      {"x", "methotrexate", "methotrexate"}, {"CT", "scan", "SCAN"},
  };
  for (const CaseRow& row : rows) {
    EXPECT_EQ(match_heard_case(row.heard, row.replacement), row.expected) << row.heard;
  }
}

// Offsets count bytes. `Before` looks at the character that ends at the offset and `After` at the
// one that starts there, so in "é-x" the two-byte é ends at 2. Hyphen and apostrophe count as word
// characters, but a space, a long dash and the edge of the text do not.
TEST(WordCharAt, LooksAcrossUnicodeAndTextEdges) {
  EXPECT_FALSE(is_word_char_at("abc", 0, Side::Before));
  EXPECT_FALSE(is_word_char_at("abc", 3, Side::After));
  EXPECT_TRUE(is_word_char_at("é-x", 2, Side::Before));  // é is alphabetic
  EXPECT_TRUE(is_word_char_at("x-y", 1, Side::After));
  EXPECT_TRUE(is_word_char_at("x'y", 1, Side::After));
  EXPECT_TRUE(is_word_char_at("x٣", 1, Side::After));  // Arabic-Indic digit
  EXPECT_FALSE(is_word_char_at("x y", 1, Side::After));
  EXPECT_FALSE(is_word_char_at("x—y", 1, Side::After));
}

TEST(MatchingForm, SpokenLetterNamesExceptAandI) {
  const std::string text = "B A I b Zed";
  EXPECT_EQ(matching_form_of_word(text, {0, 1}), "bee");
  EXPECT_EQ(matching_form_of_word(text, {2, 3}), "a");
  EXPECT_EQ(matching_form_of_word(text, {4, 5}), "i");
  EXPECT_EQ(matching_form_of_word(text, {6, 7}), "b");
  EXPECT_EQ(matching_form_of_word(text, {8, 11}), "zed");
  EXPECT_TRUE(starts_with_vowel("Amoxicillin"));
  EXPECT_FALSE(starts_with_vowel("methotrexate"));
  EXPECT_FALSE(starts_with_vowel(""));
}

}  // namespace
}  // namespace ferrowhistle::term_snap
