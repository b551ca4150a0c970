/*
 * Checks how the JSON table of retired alternatives turns into two lookup forms: for one edition,
 * a map from stable id to a set of alternatives, and for all editions together, a set of
 * alternative and term pairs. Both readers depend on the same strict parse, which accepts or
 * rejects the table as a whole. Tables written out here cover the rules, and the embedded one is
 * checked to parse and to hold no entries.
 */
#include "services/dictionary/retired_corrections.h"

#include <gtest/gtest.h>

#include "embed/retired_corrections.h"
#include "services/dictionary/stable_ids.h"
#include "support/log_capture.h"
#include "util/edition.h"

namespace ferrowhistle::dictionary {
namespace {

// The repeated term tests merging, "note" shows that an extra key is tolerated, and the capital Ö
// needs lower-casing beyond ASCII.
constexpr std::string_view kTable = R"({
  "healthcare": [
    {"term": "sertraline", "alternatives": ["Zoloft"], "note": "ignored"},
    {"term": "sertraline", "alternatives": ["LUSTRAL"]},
    {"term": "fluoxetine", "alternatives": ["Prozac", "Ölprozac"]}
  ],
  "insurance": [
    {"term": "errors and omissions", "alternatives": ["E&O", "professional liability"]}
  ]
})";

TEST(RetiredCorrections, KeyedByStableIdWithLowerCasedAlternatives) {
  const RetiredMap healthcare = read_retired_corrections(kTable, "healthcare");
  ASSERT_EQ(healthcare.size(), 2U);
  EXPECT_EQ(healthcare.at(stable_dictionary_id("sertraline", "healthcare")),
            (std::unordered_set<std::string>{"zoloft", "lustral"}));  // records of one id merge
  EXPECT_EQ(healthcare.at(stable_dictionary_id("fluoxetine", "healthcare")),
            (std::unordered_set<std::string>{"prozac", "ölprozac"}));
  EXPECT_EQ(read_retired_corrections(kTable, "insurance").size(), 1U);
  EXPECT_TRUE(read_retired_corrections(kTable, "legal").empty());
}

TEST(RetiredCorrections, AnyMalformedRecordEmptiesTheWholeTableAndIsLogged) {
  // In the first table the broken record is under insurance while healthcare is the edition read,
  // and the result is still empty. The others have a repeated key, an alternative that is a
  // number, an array at the top level and text that breaks off.
  const std::string_view malformed[] = {
      R"({"insurance": [{"term": "cedent"}], "healthcare": [{"term": "a", "alternatives": []}]})",
      R"({"healthcare": [{"term": "a", "term": "b", "alternatives": []}]})",
      R"({"healthcare": [{"term": "a", "alternatives": [1]}]})",
      R"(["healthcare"])",
      R"({"healthcare": [)",
  };
  for (std::string_view text : malformed) {
    ferrowhistle::testing::LogCapture log;
    EXPECT_FALSE(parse_retired_table(text)) << text;
    EXPECT_TRUE(read_retired_corrections(text, "healthcare").empty()) << text;
    EXPECT_TRUE(read_retired_pairs(text).empty()) << text;
    // Three calls leave two lines: each reader logs the failure once, while parse_retired_table
    // only returns it. The assertion also guards the indexing below.
    ASSERT_EQ(log.lines().size(), 2U) << text;
    EXPECT_EQ(log.lines()[0].level, spdlog::level::err);
    EXPECT_TRUE(
        log.lines()[0].message.starts_with("The built-in table of retired dictionary alternatives does not parse: "))
        << log.lines()[0].message;
  }
}

TEST(RetiredCorrections, TheEmbeddedTableParsesWithEveryEditionAndNoEntriesYet) {
  const auto records = parse_retired_table(embed::retired_corrections());
  ASSERT_TRUE(records) << records.error();
  EXPECT_TRUE(records->empty());
  for (std::string_view edition : edition::kDictionaryEditions) {
    // This looks for the exact text, spacing included, so it stops matching as soon as an edition
    // gets its first entry.
    EXPECT_NE(embed::retired_corrections().find("\"" + std::string(edition) + "\": []"), std::string_view::npos);
    EXPECT_TRUE(load_retired_corrections(edition).empty()) << edition;
  }
  // An id without entries gives a null pointer, not an empty set, so callers must test it before
  // use.
  EXPECT_EQ(retired_alternatives_of(stable_dictionary_id("subrogation", "insurance")), nullptr);
  EXPECT_FALSE(is_retired_pair("zoloft", "sertraline"));
}

// Every edition mixes into one set; the alternative is lower-cased, the term kept as stored.
TEST(RetiredPairs, PairsOfEveryEdition) {
  constexpr std::string_view table = R"({
    "healthcare": [{"term": "sertraline", "alternatives": ["Zoloft"]},
                   {"term": "paroxetine", "alternatives": ["Zoloft", "Paxil"]}],
    "legal": [{"term": "voir dire", "alternatives": ["Vwah Deer"]}]
  })";
  const text::TextPairSet pairs = read_retired_pairs(table);
  // "zoloft" appears twice because a pair is identified by both halves: one alternative can be
  // retired for several terms.
  EXPECT_EQ(
      pairs,
      (text::TextPairSet{
          {"zoloft", "sertraline"}, {"zoloft", "paroxetine"}, {"paxil", "paroxetine"}, {"vwah deer", "voir dire"}}));
  EXPECT_TRUE(pairs.contains(text::TextPairView("zoloft", "sertraline")));
  // The lookup folds no case itself. A caller has to pass the alternative in lower case and the
  // term exactly as stored.
  EXPECT_FALSE(pairs.contains(text::TextPairView("zoloft", "Sertraline")));
  EXPECT_FALSE(pairs.contains(text::TextPairView("Zoloft", "sertraline")));
}

}  // namespace
}  // namespace ferrowhistle::dictionary
