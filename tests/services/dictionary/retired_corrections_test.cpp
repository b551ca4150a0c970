#include "services/dictionary/retired_corrections.h"

#include <gtest/gtest.h>

#include "services/dictionary/stable_ids.h"
#include "util/edition.h"

namespace ferrowhistle::dictionary {
namespace {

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

TEST(RetiredCorrections, AnyMalformedRecordEmptiesTheWholeTable) {
  const std::string_view malformed[] = {
      R"({"insurance": [{"term": "cedent"}], "healthcare": [{"term": "a", "alternatives": []}]})",
      R"({"healthcare": [{"term": "a", "term": "b", "alternatives": []}]})",
      R"({"healthcare": [{"term": "a", "alternatives": [1]}]})",
      R"(["healthcare"])",
      R"({"healthcare": [)",
  };
  for (std::string_view text : malformed) EXPECT_TRUE(read_retired_corrections(text, "healthcare").empty()) << text;
}

TEST(RetiredCorrections, TheEmbeddedTableHasEveryEditionAndNoEntriesYet) {
  for (std::string_view edition : edition::kDictionaryEditions) {
    EXPECT_TRUE(load_retired_corrections(edition).empty()) << edition;
  }
  EXPECT_EQ(retired_alternatives_of(stable_dictionary_id("subrogation", "insurance")), nullptr);
}

}  // namespace
}  // namespace ferrowhistle::dictionary
