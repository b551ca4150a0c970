#include "services/cleanup/punctuation_cleanup.h"

#include <gtest/gtest.h>

namespace ferrowhistle::cleanup {
namespace {

struct Case {
  const char* text;
  bool english;
  const char* expected;
};

TEST(CleanPunctuationAndCaps, SpacingPronounAcronymsAndCapitals) {
  const Case cases[] = {
      {"", true, ""},
      {"hello , world .", true, "Hello, world."},
      {"wait ! really ? yes ; no : maybe", false, "Wait! Really? Yes; no: maybe."},
      {"a   b", false, "A b"},
      {"i think i'm right", true, "I think I'm right"},
      {"ii and i5 and don'i", false, "Ii and i5 and don'i"},
      {"so i, i said", false, "So I, I said"},
      {"the usa and the uk", true, "The USA and the UK"},
      {"the usa and the uk", false, "The usa and the uk"},
      {"Urls", true, "URLs"},
      {"apis,pdfs and https", true, "APIs,PDFs and HTTPS"},
      {"usable ukulele", true, "Usable ukulele"},
      {"yes. no! maybe? sure", false, "Yes. No! Maybe? Sure"},
      {"see: item", false, "See: item"},
      {"done. 2 items follow. then more", false, "Done. 2 items follow. Then more."},
      {"he said. \"quiet\" now", false, "He said. \"quiet\" now"},
      {"thank you very much", false, "Thank you very much"},
      {"thank you very much all", false, "Thank you very much all."},
      {"this sentence ends in 42", false, "This sentence ends in 42."},
      {"this text ends with a (bracket)", false, "This text ends with a (bracket)"},
      {"this text ends with a bang!", false, "This text ends with a bang!"},
      {"a \n b", false, "A\nB"},
      {"first line  \n  \n second", false, "First line\n\nSecond"},
      {"\xC3\xA9t\xC3\xA9 fini. \xC3\x9F ok", false, "\xC3\x89t\xC3\xA9 fini. SS ok"},
      {"  trailing space  ", false, "Trailing space"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clean_punctuation_and_caps(c.text, c.english), c.expected) << c.text;
  }
}

TEST(FixAcronymCase, AppendsAndEmptiesTheWord) {
  std::string out = "x ";
  std::string word = "Gpu";
  fix_acronym_case(word, out);
  EXPECT_EQ(out, "x GPU");
  EXPECT_TRUE(word.empty());
  word = "GPUs";
  fix_acronym_case(word, out);
  EXPECT_EQ(out, "x GPUGPUs");
}

TEST(ParseNumberWord, AcceptsTheListedWordsOnly) {
  for (const char* word : {"Five,", "(twenty)", "HUNDRED", "half", "point", "one", "fifteen"}) {
    EXPECT_TRUE(parse_number_word(word)) << word;
  }
  for (const char* word : {"thirteen", "sixty", "zero", "5", "", "..", "fives", "none"}) {
    EXPECT_FALSE(parse_number_word(word)) << word;
  }
}

}  // namespace
}  // namespace ferrowhistle::cleanup
