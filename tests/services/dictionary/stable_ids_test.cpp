/*
 * Pins dictionary ids to literal values, because rows are stored under them and a changed hash
 * would no longer find those rows. Current and legacy ids have the same shape, the category, a
 * hyphen and sixteen hex digits, and differ only in the hash behind the digits.
 */
#include "services/dictionary/stable_ids.h"

#include <gtest/gtest.h>

namespace ferrowhistle::dictionary {
namespace {

// The FNV project's published 64-bit FNV-1a values.
TEST(StableDictionaryId, Fnv1aPublishedVectors) {
  EXPECT_EQ(fnv1a_64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(fnv1a_64("foobar"), 0x85944171f73967e8ULL);
}

TEST(StableDictionaryId, TermByteFfCategoryAsSixteenDigits) {
  EXPECT_EQ(stable_dictionary_id("subrogation", "insurance"), "insurance-37b332004928e5ff");
  // The category enters the hash as well as the prefix, so the same term gets different digits in
  // each edition.
  EXPECT_EQ(stable_dictionary_id("subrogation", "legal"), "legal-9cad75ffaa858ad2");
  EXPECT_EQ(stable_dictionary_id("Subrogation", "insurance"), "insurance-54ae82968d25df5f");  // case counts
  EXPECT_EQ(stable_dictionary_id("t12", "legal"), "legal-0b2186baa0127856");                  // leading zero kept
  EXPECT_TRUE(is_stable_dictionary_id(stable_dictionary_id("t12", "legal"), "legal"));
  EXPECT_FALSE(is_stable_dictionary_id(stable_dictionary_id("t12", "healthcare"), "legal"));
}

// SipHash-1-3 with a zero key over term, 0xFF, category, 0xFF (values from an independent
// SipHash-1-3 implementation).
TEST(StableDictionaryId, LegacyIdsUseSipHash13) {
  // The old values must be reproduced exactly, since moving a row to its stable id starts from
  // finding it under the legacy one.
  EXPECT_EQ(legacy_dictionary_id("subrogation", "insurance"), "insurance-6d7d4b06666d72fd");
  EXPECT_EQ(legacy_dictionary_id("Subrogation", "insurance"), "insurance-621092b79476ab6b");
}

TEST(StableDictionaryId, PreloadedEditionOfTestsTheFourEditionsOnly) {
  // Both halves are tested: "general" has valid digits but is no edition, and the last id fails on
  // its final "g", which is not a hex digit.
  EXPECT_EQ(preloaded_edition_of("finance-0123456789abcdef"), "finance");
  EXPECT_EQ(preloaded_edition_of("general-0123456789abcdef"), std::nullopt);
  EXPECT_EQ(preloaded_edition_of("learned-subrogation"), std::nullopt);
  EXPECT_EQ(preloaded_edition_of("legal-0123456789abcdeg"), std::nullopt);
}

}  // namespace
}  // namespace ferrowhistle::dictionary
