#include "services/vocabulary/word_lists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "fixture_word_lists.h"
#include "services/vocabulary/preloaded_term_words.h"
#include "support/log_capture.h"

namespace ferrowhistle::vocabulary {
namespace {

using ::testing::ElementsAre;
using testing::fixture_sources;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

struct WordCase {
  const char* word;
  bool expected;
};

TEST(WordLists, ParsesListLines) {
  WordLists lists(fixture_sources());
  EXPECT_TRUE(lists.english_words().contains("quick"));  // white space trimmed
  EXPECT_FALSE(lists.english_words().contains("# notes are not words"));
  EXPECT_FALSE(lists.english_words().contains(""));
  EXPECT_EQ(lists.english_words().size(), 18U);
  EXPECT_EQ(lists.drug_names().size(), 6U);
  // The sets point into the source text: nothing is copied.
  const auto quick = *lists.english_words().find("quick");
  EXPECT_GE(quick.data(), testing::kFixtureLexicon.data());
  EXPECT_LT(quick.data(), testing::kFixtureLexicon.data() + testing::kFixtureLexicon.size());
}

TEST(WordLists, IsEnglishWordSuffixRules) {
  WordLists lists(fixture_sources());
  const WordCase cases[] = {
      {"study", true},    {"studies", true},    // ies -> y
      {"studied", true},                        // ied -> y
      {"hopping", true},                        // ing, then hopp -> hop
      {"hopped", true},                         // ed, then hopp -> hop
      {"hoped", true},                          // ed with a stem of exactly three bytes
      {"making", true},                         // ing -> e
      {"boxes", true},                          // es
      {"quickly", true},                        // ly
      {"walkers", true},                        // ers
      {"walker", true},                         // er
      {"walks", true},                          // s
      {"used", true},                           // d (the ed rules need a 3-byte stem)
      {"Studies", false},                       // no case folding
      {"cries", false},                         // cr and fl are too short for ies -> y
      {"flies", false},   {"hoppping", false},  // only one letter is undone
      {"", false},        {"xyz", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lists.is_english_word(c.word), c.expected) << c.word;
  }
}

TEST(WordLists, DrugNames) {
  WordLists lists(fixture_sources());
  EXPECT_TRUE(lists.is_drug_name("Metoprolol"));
  EXPECT_TRUE(lists.is_drug_name("SERTRALINE"));  // trimmed line, any case
  EXPECT_TRUE(lists.is_drug_name("ofev"));
  EXPECT_FALSE(lists.is_drug_name(""));
  EXPECT_FALSE(lists.is_drug_name("# drug words"));
  EXPECT_FALSE(lists.is_drug_name("metoprolo"));
  // Only names of five or more letters a-z are grouped: not ofev, not abc2def.
  EXPECT_THAT(lists.drug_names_by_length(),
              ElementsAre(Pair(7U, ElementsAre("aspirin")), Pair(8U, ElementsAre("zolpidem")),
                          Pair(10U, ElementsAre("metoprolol", "sertraline"))));
}

TEST(WordLists, SpecialtyCoreTerms) {
  WordLists lists(fixture_sources());
  EXPECT_THAT(
      lists.specialty_core_terms(),
      ElementsAre(Pair("cardiology", ElementsAre("troponin", "ejection fraction", "BNP")), Pair("empty", IsEmpty()),
                  Pair("endocrinology", ElementsAre("hemoglobin A1c", "Hashimoto thyroiditis"))));
  EXPECT_TRUE(lists.is_specialty_term_word("troponin"));
  EXPECT_FALSE(lists.is_specialty_term_word("Troponin"));  // exact
  EXPECT_TRUE(lists.is_specialty_term_word("bnp"));
  EXPECT_TRUE(lists.is_specialty_term_word("hashimoto"));
  // A1c splits at the digit: "a" and "c" are words too.
  EXPECT_TRUE(lists.is_specialty_term_word("a"));
  EXPECT_TRUE(lists.is_specialty_term_word("c"));
  EXPECT_FALSE(lists.is_specialty_term_word("ignored"));
}

TEST(WordLists, SpecialtyTextThatIsNotAnObjectGivesNothingAndIsLogged) {
  for (std::string_view text : {"", "{not json", "[\"troponin\"]", "null"}) {
    ferrowhistle::testing::LogCapture log;
    WordListSources sources = fixture_sources();
    sources.specialty_core_terms = text;
    WordLists lists(std::move(sources));
    EXPECT_THAT(lists.specialty_core_terms(), IsEmpty()) << text;
    EXPECT_THAT(lists.specialty_term_words(), IsEmpty()) << text;
    EXPECT_EQ(
        log.count(spdlog::level::err, "The table of specialty core terms does not parse; no specialty has core terms"),
        1)
        << text;
  }
}

TEST(WordLists, ConcurrentFirstCallersShareOneBuild) {
  WordLists lists(fixture_sources());
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (!lists.is_english_word("studies") || !lists.is_drug_name("Aspirin")) ++wrong;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

class TermWordViewTest : public ::testing::Test {
 protected:
  WordLists lists_{fixture_sources()};
  PreloadedTermWords preloaded_{[](std::string_view category) -> std::expected<std::vector<std::string>, std::string> {
    if (category == "insurance") return std::vector<std::string>{"subrogation"};
    return std::vector<std::string>{};
  }};
  WordSet known_{"escrow", "lien", "deductible", "arbitration"};
  PhraseMap phrases_{{"zoloff tablets", "Zoloft"}, {"Brand Quux", "Quuxol"}};
  TermWordView view_{&known_, &phrases_, &preloaded_};
};

TEST_F(TermWordViewTest, IsKnownWordOrTerm) {
  const WordCase cases[] = {
      {"studies", true},                                              // English
      {"escrow", true},                                               // term word
      {"liens", true},                                                // term word + s
      {"escrowes", true},                                             // term word + es
      {"deductibles", true}, {"escrows2", false}, {"zoloff", false},  // alternatives are not known words
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lists_.is_known_word_or_term(view_, c.word), c.expected) << c.word;
  }
  EXPECT_FALSE(lists_.is_known_word_or_term(TermWordView{}, "escrow"));
}

TEST_F(TermWordViewTest, IsSuffixVariantKnown) {
  const WordCase cases[] = {
      {"medications", true},                        // medic + ation: an English word
      {"medicity", true},    {"arbitrator", true},  // arbitr + ation: a term word
      {"escrowing", false},                         // escrowed, escrows... are neither
      {"fixity", false},                            // stem "fix" is too short although fixation is English
      {"fixive", false},     {"zzzzation", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lists_.is_suffix_variant_known(view_, c.word), c.expected) << c.word;
  }
}

TEST_F(TermWordViewTest, MaySnapWord) {
  const WordCase cases[] = {
      {"studies", false},      // 1 English
      {"liens", false},        // 1 term word plural
      {"subrogation", false},  // 2 preloaded term word
      {"zoloff", false},       // 3 word of an alternative
      {"quux", false},         // 3 any case
      {"tablet", true},        //   whole words only
      {"metoprolol", false},   // 4 drug
      {"troponin", false},     // 5 specialty word
      {"medicity", false},     // 6 suffix variant of an English word
      {"zolpiddem", true},    {"metoprolo", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lists_.may_snap_word(view_, c.word), c.expected) << c.word;
  }
  EXPECT_TRUE(lists_.may_snap_word(TermWordView{}, "zoloff"));
}

}  // namespace
}  // namespace ferrowhistle::vocabulary
