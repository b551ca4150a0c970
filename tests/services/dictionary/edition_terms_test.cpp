/*
 * Checks the dictionaries that come with the editions, from the JSON parser up to the embedded
 * data. A strict parser turns text into inputs, and the preloaded reader turns those into full
 * rows with ids derived from term and category. The last test walks through every edition's
 * embedded dictionary, compares the quick reader with the full one entry by entry, and enforces
 * rules on the content, so a bad entry in the data fails here.
 */
#include "services/dictionary/edition_terms.h"

#include <gtest/gtest.h>

#include <set>

#include "services/dictionary/stable_ids.h"
#include "services/vocabulary/word_tests.h"
#include "util/edition.h"
#include "util/text_case.h"

namespace ferrowhistle::dictionary {
namespace {

// Whitespace around the array and unknown members such as "x" are accepted. The specialty is the
// one optional member shown, and it falls back to "general".
TEST(BatchTermInputs, RequiredMembersAndTheSpecialtyDefault) {
  const auto parsed = parse_batch_term_inputs(R"(  [
    {"term": "cedent", "alternatives": ["seedent"], "category": "insurance", "use_in_prompt": true, "x": 1},
    {"term": "sertraline", "alternatives": [], "category": "healthcare", "use_in_prompt": false,
     "specialty": "psychiatry"}
  ]
  )");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(*parsed, (std::vector<BatchTermInput>{
                         {"cedent", {"seedent"}, "insurance", true, "general"},
                         {"sertraline", {}, "healthcare", false, "psychiatry"},
                     }));

  // Leaving out a required member, repeating one or giving 1 for a boolean fails the whole input
  // and not just that entry.
  const struct {
    std::string_view text;
    std::string_view error;
  } failures[] = {
      {R"([{"alternatives": [], "category": "legal", "use_in_prompt": true}])", "missing field `term`"},
      {R"([{"term": "a", "category": "legal", "use_in_prompt": true}])", "missing field `alternatives`"},
      {R"([{"term": "a", "term": "b", "alternatives": [], "category": "legal", "use_in_prompt": true}])",
       "duplicate field `term`"},
      {R"([{"term": "a", "alternatives": [], "category": "legal", "use_in_prompt": 1}])", "invalid type"},
  };
  for (const auto& f : failures) {
    const auto failed = parse_batch_term_inputs(f.text);
    ASSERT_FALSE(failed.has_value()) << f.text;
    // Looks for the text inside the message, since the parser may add more around it.
    EXPECT_NE(failed.error().find(f.error), std::string::npos) << failed.error();
  }
  // Anything but whitespace after the array is an error, even when the array itself is valid.
  EXPECT_FALSE(parse_batch_term_inputs("[] trailing").has_value());
}

TEST(PreloadedDictionary, RowsCarryStableIdsAndNoUserState) {
  const auto terms = read_preloaded_dictionary(
      "legal", R"([{"term": "laches", "alternatives": ["latches"], "category": "legal", "use_in_prompt": true}])");
  ASSERT_TRUE(terms.has_value());
  ASSERT_EQ(terms->size(), 1U);
  const database::DictionaryTerm& term = terms->front();
  // The id depends only on the term and its category, so a later load gives the same id and can be
  // matched with stored rows and tombstones.
  EXPECT_EQ(term.id, stable_dictionary_id("laches", "legal"));
  EXPECT_EQ(term.specialty, "general");
  EXPECT_FALSE(term.user_modified);
  EXPECT_EQ(term.vocab_set, "");
  EXPECT_TRUE(term.created_at.ends_with("+00:00"));

  const auto broken = read_preloaded_dictionary("legal", "[{]");
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().starts_with("Failed to parse embedded legal dictionary: ")) << broken.error();
  // Names are compared in exact case, and "general" has no embedded dictionary, so both are
  // refused by the full reader, as "general" is by the quick one.
  EXPECT_EQ(load_preloaded_dictionary("general").error(), "Unknown preloaded dictionary category: general");
  EXPECT_EQ(load_preloaded_dictionary("Legal").error(), "Unknown preloaded dictionary category: Legal");
  EXPECT_EQ(load_preloaded_term_entries("general").error(), "Unknown preloaded dictionary category: general");
}

// The dictionaries compiled into the program.
TEST(EmbeddedEditionDictionaries, ParseWithUniqueStableIdsAndSafeAlternatives) {
  // The specialties a healthcare term may carry; a new one in the data has to be added here as
  // well.
  const std::set<std::string> specialties{
      "general",        "surgery",         "psychiatry",       "infectious",  "neurology",
      "rehabilitation", "cardiology",      "oncology",         "nursing",     "radiology",
      "pathology",      "endocrinology",   "dental",           "genetics",    "allergy-immunology",
      "orthopedics",    "speech-language", "gastroenterology", "nephrology",  "emergency",
      "hematology",     "obgyn",           "geriatrics",       "dermatology", "ophthalmology",
      "pediatrics",     "pulmonology",     "urology",          "ent",         "rheumatology",
      "vascular",       "pain-medicine"};
  for (std::string_view edition : edition::kDictionaryEditions) {
    SCOPED_TRACE(edition);
    const auto terms = load_preloaded_dictionary(edition);
    // Fatal, because the loops below dereference the result.
    ASSERT_TRUE(terms.has_value()) << terms.error();
    EXPECT_GE(terms->size(), edition == "insurance" ? 1500U : 500U);
    // The start-up tables' quick read gives the same terms, alternatives and categories.
    const auto entries = load_preloaded_term_entries(edition);
    ASSERT_TRUE(entries.has_value()) << entries.error();
    // Must stop the test on a difference, as the loop uses one index for both lists.
    ASSERT_EQ(entries->size(), terms->size());
    for (std::size_t i = 0; i < terms->size(); ++i) {
      EXPECT_EQ((*entries)[i].term, (*terms)[i].term);
      EXPECT_EQ((*entries)[i].alternatives, (*terms)[i].alternatives);
      // The quick entries carry no id, so it is computed from their term and category; equality
      // shows that both agree with the full row.
      EXPECT_EQ(stable_dictionary_id((*entries)[i].term, (*entries)[i].category), (*terms)[i].id);
    }
    std::set<std::string> ids;
    std::set<std::string> lower_terms;
    for (const database::DictionaryTerm& term : *terms) {
      EXPECT_EQ(term.category, edition);
      // insert() reports false for a value already in the set, which makes a duplicate id fail
      // with the name of its term.
      EXPECT_TRUE(ids.insert(term.id).second) << term.term;
      // Terms must differ by more than letter case within one edition.
      EXPECT_TRUE(lower_terms.insert(text::lowercase_full(term.term)).second) << term.term;
      if (edition == "healthcare") {
        EXPECT_TRUE(specialties.contains(term.specialty)) << term.term << " " << term.specialty;
      }
      for (const std::string& alternative : term.alternatives) {
        // A common word as an alternative would rewrite ordinary speech.
        EXPECT_FALSE(vocabulary::is_english_word(text::ascii_lowercase(alternative)))
            << alternative << " -> " << term.term;
        // An alternative that differs from its own term only in case is not allowed in the
        // embedded data.
        EXPECT_NE(text::lowercase_full(alternative), text::lowercase_full(term.term)) << term.term;
      }
    }
  }
}

}  // namespace
}  // namespace ferrowhistle::dictionary
