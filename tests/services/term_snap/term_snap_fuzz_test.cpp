// Random text through the pass: it never crashes, keeps valid UTF-8 valid, and changes nothing but
// runs of ASCII letters (every replacement is made of ASCII letters) and, where a joined window
// is taken, the single space, hyphen or ". " between its pieces.
#include <gtest/gtest.h>

#include <string>

#include "services/term_snap/term_snap.h"
#include "services/vocabulary/ascii_words.h"
#include "snap_fixture.h"
#include "support/random_text.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::term_snap {
namespace {

std::string without_ascii_letters(std::string_view text, bool window_gaps_too) {
  std::string out;
  for (char c : text) {
    if (text::is_ascii_letter(c)) continue;
    if (window_gaps_too && (c == ' ' || c == '-' || c == '.')) continue;
    out.push_back(c);
  }
  return out;
}

// Pieces that reach the interesting paths: term fragments, spelled letters, joiners; and gaps
// that a joined window may or may not span.
test::RandomTextRecipe recipe(bool valid_only) {
  return {.pieces = {"metho",
                     "trexate",
                     "T",
                     "zolamine",
                     "fenobarbitol",
                     "a",
                     "moxicillin",
                     "epipan",
                     "EPIPAN",
                     "capMeta",
                     "calibraters",
                     "infectations",
                     "leukaemia",
                     "zorvolin",
                     "B",
                     "tre",
                     "xate",
                     "q",
                     "x",
                     "7",
                     "42",
                     "é",
                     "ß",
                     "İ",
                     "٣",
                     "—",
                     "’"},
          .gaps = {"", "", "", " ", " ", " ", ".", "-", "'", "/", "@", "_", "\n", ",", "!", "?", ". "},
          .max_parts = 40,
          .raw_bytes_percent = valid_only ? 0 : 10,
          .scalar_percent = 10};
}

TEST(TermSnapFuzz, RandomTextKeepsEverythingButLetterRuns) {
  const auto index = testing::index_of({"methotrexate", "teezolamine", "phenobarbital", "amoxicillin", "EpiPen",
                                        "capmetra", "calibrators", "infestations", "zorvalin"},
                                       "healthcare", "cardiology");
  test::RandomText valid(20240611, recipe(true));
  test::RandomText any(20240612, recipe(false));
  for (int round = 0; round < 3000; ++round) {
    const bool valid_only = round % 2 == 0;
    const std::string input = valid_only ? valid.next() : any.next();
    for (bool english : {true, false}) {
      const std::string output = snap_terms(input, *index, english);
      if (valid_only) {
        ASSERT_TRUE(utf8::is_valid(input));
        ASSERT_TRUE(utf8::is_valid(output)) << input;
      }
      // Without English no window is tried, so every other byte must survive exactly.
      ASSERT_EQ(without_ascii_letters(output, english), without_ascii_letters(input, english)) << input;
    }
  }
}

}  // namespace
}  // namespace ferrowhistle::term_snap
