/*
 * Checks the two forms in which words are compared and the splitting of text into sentences. The
 * normalized form is lower case and loses punctuation only at its end; the key keeps nothing but
 * ASCII letters and digits, so it can be empty for a real word.
 */
#include <gtest/gtest.h>

#include "services/recognition_filters/sentences.h"
#include "services/recognition_filters/word_forms.h"

namespace ferrowhistle::recognition_filters {
namespace {

// "İstanbul" has the key "stanbul": the first letter is dropped whole and leaves no plain "i".
TEST(EngineWordFormsTest, WordForms) {
  const struct {
    const char* word;
    const char* normalized;
    const char* key;
  } cases[] = {
      {"Hello,", "hello", "hello"},
      {"don't", "don't", "dont"},
      {"'quoted'", "'quoted", "quoted"},  // only the end loses punctuation
      {"?!.", "", ""},
      {"3.5", "3.5", "35"},
      {"A1-B2)", "a1-b2)", "a1b2"},
      {"ÉCOLE!", "école", "cole"},  // keys drop non-ASCII letters
      {"ΣΟΦΟΣ.", "σοφος", ""},      // context-aware final sigma
      {"İstanbul", "i\u0307stanbul", "stanbul"},
      {"STRASSE", "strasse", "strasse"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(normalize_word(c.word), c.normalized);
    EXPECT_EQ(alnum_word_key(c.word), c.key);
  }
}

// Closing quotes, brackets and spaces stay with the sentence they end. A full stop between two
// digits does not split, but ".5" does, having no digit before it.
TEST(EngineWordFormsTest, SplitSentences) {
  using Slices = std::vector<std::string_view>;
  const struct {
    const char* text;
    Slices expected;
  } cases[] = {
      {"Pay 3.5 dollars. Then go.", {"Pay 3.5 dollars. ", "Then go."}},
      {"He said \"Stop!\" Then left", {"He said \"Stop!\" ", "Then left"}},
      {"(Really?) Yes.", {"(Really?) ", "Yes."}},
      {"Wait... what?!  Ok", {"Wait... ", "what?!  ", "Ok"}},
      {"v1.2.3 is out", {"v1.2.3 is out"}},
      {"End 5.", {"End 5."}},
      {".5 is half", {".", "5 is half"}},
      {"a.b", {"a.", "b"}},
      {"no terminator", {"no terminator"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split_sentences(c.text), c.expected);
  }
}

}  // namespace
}  // namespace ferrowhistle::recognition_filters
