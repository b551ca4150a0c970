// Checks against the lists compiled into the program.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <numeric>
#include <string>

#include "embed/drug_name_list.h"
#include "embed/english_lexicon.h"
#include "embed/specialty_core_terms.h"
#include "services/vocabulary/word_tests.h"

namespace ferrowhistle::vocabulary {
namespace {

// Binary mode keeps line endings as they are, since the result is compared byte for byte. A file
// that cannot be opened reads as an empty string and shows up as a mismatch.
std::string read_source_file(const std::string& relative) {
  std::ifstream in(std::string(FW_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every word line: lowercase a-z of the given lengths, byte-sorted, unique.
void expect_word_list(std::string_view text, std::size_t min_length, std::size_t max_length) {
  // The loop relies on this: without a final newline, find returns npos, end + 1 wraps to 0 and
  // the scan starts over forever. A failed ASSERT leaves this helper but not the test that called
  // it.
  ASSERT_TRUE(text.ends_with('\n'));
  std::string_view previous;
  std::size_t words = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = text.find('\n', pos);
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (line.starts_with('#')) {
      ASSERT_EQ(words, 0U) << "notes belong at the top: " << line;
      continue;
    }
    ASSERT_GE(line.size(), min_length) << line;
    ASSERT_LE(line.size(), max_length) << line;
    ASSERT_EQ(line.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string_view::npos) << line;
    // Strictly less, so a repeated word fails as well as a misplaced one. The first word passes
    // because the empty previous sorts before it.
    ASSERT_LT(previous, line) << "not sorted or not unique at " << line;
    previous = line;
    ++words;
  }
}

TEST(EmbeddedWordLists, EmbeddedBytesEqualTheDataFiles) {
  EXPECT_EQ(embed::english_lexicon(), read_source_file("data/lexicon/english_lexicon.txt"));
  EXPECT_EQ(embed::drug_name_list(), read_source_file("data/drugs/drug_name_list.txt"));
  EXPECT_EQ(embed::specialty_core_terms(), read_source_file("data/lexicon/specialty_core_terms.json"));
  // Looks one byte past the view on purpose: the embedded data must be followed by a terminating
  // zero.
  EXPECT_EQ(*(embed::english_lexicon().data() + embed::english_lexicon().size()), '\0');
}

TEST(EmbeddedWordLists, ListFormats) {
  expect_word_list(embed::english_lexicon(), 3, 28);
  expect_word_list(embed::drug_name_list(), 4, 28);
  // Lower bounds rather than exact counts, so the lists can grow while a truncated one is still
  // noticed.
  EXPECT_GT(embedded_word_lists().english_words().size(), 200'000U);
  EXPECT_GT(embedded_word_lists().drug_names().size(), 1'000U);
}

TEST(EmbeddedWordLists, EnglishWords) {
  for (const char* word : {"medication", "studies", "hopping", "aardvark", "claim", "insured"}) {
    EXPECT_TRUE(is_english_word(word)) << word;
  }
  // The lookup is case-sensitive, which is why "Medication" fails although "medication" is listed.
  // "a" is below the three-letter minimum of the list.
  for (const char* word : {"Medication", "xyzzyq", "metforminn", "", "a"}) {
    EXPECT_FALSE(is_english_word(word)) << word;
  }
  // Names: the source list writes them only with a capital. Words it also writes in lower case
  // ("smith", "march") stay English words.
  for (const char* word : {"nguyen", "johnson", "dayton", "sarah"}) EXPECT_FALSE(is_english_word(word)) << word;
  for (const char* word : {"smith", "march", "member", "standard"}) EXPECT_TRUE(is_english_word(word)) << word;
  // The token check is more lenient than the word lookup: it accepts a capital, a possessive and a
  // hyphenated pair.
  EXPECT_TRUE(is_real_word_token("Claimant's"));
  EXPECT_TRUE(is_real_word_token("policy-holder"));
  EXPECT_FALSE(is_real_word_token("subrogaton"));
}

TEST(EmbeddedWordLists, DrugNames) {
  // The generic names of the medical word list, the names WordNet gives medicines (brands among
  // them) and the program's own.
  for (const char* name : {"Metoprolol", "sertraline", "luvox", "versed", "paracetamol", "adrenaline", "ofev", "azor",
                           "zyvox", "atorvastatin", "Advil", "aleve", "aldactone", "actifed", "ativan", "tylenol"}) {
    EXPECT_TRUE(is_drug_name(name)) << name;
  }
  EXPECT_FALSE(is_drug_name("succinate"));  // salt words are not drug names
  EXPECT_FALSE(is_drug_name("cholesterol"));
  for (const auto& [length, names] : drug_names_by_length()) {
    // The list allows four letters, and is_drug_name accepts "ofev", but the groups by length
    // start at five. Code that walks the groups therefore does not see such short names.
    EXPECT_GE(length, 5U);
    for (std::string_view name : names) EXPECT_EQ(name.size(), length);
  }
}

TEST(EmbeddedWordLists, SpecialtyCoreTerms) {
  const auto& specialties = specialty_core_terms();
  EXPECT_EQ(specialties.size(), 31U);
  // The "_about" key must not turn up as a specialty.
  EXPECT_FALSE(specialties.contains("_about"));
  std::size_t terms = 0;
  for (const auto& [key, list] : specialties) {
    terms += list.size();
    std::size_t joined = 0;
    // Measures the terms as one joined text with two characters between neighbours. Terms of 4 and
    // 6 bytes give 6 + 8 - 2 = 12. For an empty list the subtraction below wraps to a huge number
    // and fails the check.
    for (const auto& term : list) joined += term.size() + 2;
    EXPECT_LE(joined - 2, 400U) << key;
  }
  // An exact total, so adding or removing a term in the data file means changing this number too.
  // The next two checks also depend on the order of the terms.
  EXPECT_EQ(terms, 792U);
  EXPECT_EQ(specialties.at("cardiology").front(), "echocardiogram");
  EXPECT_EQ(specialties.at("vascular").back(), "critical limb ischemia");
  EXPECT_TRUE(is_specialty_term_word("troponin"));
  // Case matters here, unlike in is_drug_name, so callers need to pass the word in lower case.
  EXPECT_FALSE(is_specialty_term_word("Troponin"));
}

}  // namespace
}  // namespace ferrowhistle::vocabulary
