#include <gtest/gtest.h>

#include "fixture_word_lists.h"
#include "services/vocabulary/word_lists.h"

namespace ferrowhistle::vocabulary {
namespace {

struct TokenCase {
  const char* token;
  bool expected;
};

TEST(IsRealWordToken, Table) {
  WordLists lists(testing::fixture_sources());
  const TokenCase cases[] = {
      {"", true},  // nothing left after trimming
      {"--", true},
      {"...!", true},
      {"x2", true},          // a digit
      {"ab", true},          // two letters
      {"co-op", true},       // both parts have two letters
      {"co\u2010op", true},  // Unicode hyphen
      {"e-mail", true},
      {"U.S.A.", true},
      {"well_being", true},
      {"foo-bar", false},    // foo is not a word
      {"caf\u00e9", false},  // a non-ASCII letter
      {"zzq", false},        // three ASCII letters, not in the lexicon
      {"cat", true},
      {"CAT", true},      // lowercased before the lookup
      {"(Cats),", true},  // trimmed, then the suffix rules
      {"Don't", true},    // apostrophe removed: "dont"
      {"don\u2019t", true},
      {"Won't", false},               // "wont" is not in the lexicon
      {"\u00abSmith\u00bb", true},    // guillemets are trimmed
      {"\u212Aat", false},            // Kelvin sign lowercases to k: "kat" is not a word
      {"\u212A", true},               // ...and alone it is one letter
      {"\u0663\u0664\u0665", false},  // Arabic-Indic digits are not ASCII digits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lists.is_real_word_token(c.token), c.expected) << c.token;
  }
}

}  // namespace
}  // namespace ferrowhistle::vocabulary
