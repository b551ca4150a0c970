/*
 * Tests the steps from a word to a distance: a word becomes a key of sound letters, a key becomes
 * a 64-bit signature of class counts, and two keys give a distance within a bound. The signature
 * and distance tests use keys written by hand, so a change to the spelling rules only affects the
 * key table. Each call is independent and shares no state.
 */
#include "services/vocabulary/phonetic.h"

#include <gtest/gtest.h>

#include <string>

namespace ferrowhistle::vocabulary {
namespace {

struct KeyCase {
  // Case matters in a key: "page" ends in J but "edge" in j, and the distance table charges 1.0
  // between those two letters.
  const char* word;
  const char* key;
};

TEST(PhoneticKey, Table) {
  const KeyCase cases[] = {
      // The reference examples.
      {"nation", "nASIn"},
      {"knight", "nIt"},
      {"phone", "fOn"},
      {"psychology", "sIkOlOJI"},
      {"thought", "TOt"},
      {"judge", "JUj"},
      {"science", "sIns"},
      {"school", "skOl"},
      {"church", "kUrk"},
      {"match", "mAk"},
      {"yellow", "yElO"},
      {"whisper", "IspEr"},
      {"accident", "AksIdEnt"},
      {"pneumonia", "nEmOnI"},
      {"xanax", "sAnAks"},
      {"eye", "E"},
      // No ASCII letter, a lone x.
      {"123", ""},
      {"\xC3\xA9", ""},
      {"", ""},
      {"x", "s"},
      // Final e: silent only from four letters on, kept after a vowel.
      {"dye", "dI"},
      {"edge", "Ej"},
      {"page", "pAJ"},
      {"bee", "bE"},
      {"tree", "trE"},
      {"shoe", "SO"},
      // Letter rules.
      {"ghost", "gOst"},
      {"laugh", "lA"},
      {"gnome", "nOm"},
      {"sign", "sIn"},
      {"rhythm", "rITm"},
      {"scene", "sEn"},
      {"station", "stASIn"},
      {"tiara", "tIrA"},
      {"ahead", "AhEd"},
      {"hello", "hElO"},
      {"wow", "wO"},
      {"quick", "kUk"},
      {"xerox", "sErOks"},
      {"buzz", "bUs"},
      {"yes", "yEs"},
      {"myth", "mIT"},
      // Only the letters count, in any case.
      {"O'Neil", "OnEl"},
      {"PHONE", "fOn"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(phonetic_key(c.word), c.key) << c.word;
  }
}

TEST(PhoneticSignature, CountsClassesAndSaturates) {
  // n n | A I | S
  EXPECT_EQ(phonetic_signature("nASIn"), (2ULL << 24) | (2ULL << 48) | (1ULL << 16));
  EXPECT_EQ(phonetic_signature(""), 0ULL);
  EXPECT_EQ(phonetic_signature("hjwy"), 4ULL << 56);
  // Each class has eight bits. Without the stop at 255, 300 would carry into the next class, as
  // 256 + 44.
  EXPECT_EQ(phonetic_signature(std::string(300, 'b')), 255ULL);
}

TEST(PhoneticSignature, LowerBound) {
  EXPECT_EQ(signature_lower_bound(phonetic_signature("bA"), phonetic_signature("pA")), 0.0F);
  EXPECT_EQ(signature_lower_bound(phonetic_signature("bAt"), phonetic_signature("bA")), 0.5F);
  EXPECT_EQ(signature_lower_bound(phonetic_signature("AA"), phonetic_signature("bb")), 1.0F);
  // The expected values equal half the larger one-sided surplus: three b against one A gives
  // max(3, 1) * 0.5 = 1.5.
  EXPECT_EQ(signature_lower_bound(phonetic_signature("bbb"), phonetic_signature("A")), 1.5F);
}

struct DistanceCase {
  const char* a;
  const char* b;
  // The largest distance still accepted; anything above it must give no value.
  float bound;
  std::optional<float> expected;
};

TEST(PhoneticDistance, Table) {
  const DistanceCase cases[] = {
      {"nASIn", "nASIn", 0.0F, 0.0F},
      {"nASIn", "nESIn", 1.0F, 0.3F},
      {"nASIn", "nESIn", 0.3F, 0.3F},  // a bound equal to the distance accepts it
      {"nASIn", "nESIn", 0.29F, std::nullopt},
      {"bA", "pA", 1.0F, 0.5F},  // near pair
      {"Ej", "EJ", 2.0F, 1.0F},  // "dge" against "ge": not a near pair
      {"SA", "JA", 2.0F, 0.5F},
      {"bt", "bAt", 1.0F, 0.5F},    // vowel class inserted
      {"bA", "bAh", 1.0F, 0.5F},    // h inserted
      {"bAt", "bAts", 1.0F, 1.0F},  // consonant inserted
      {"bAt", "kOs", 1.0F, std::nullopt},
      {"bAt", "kOs", 3.0F, 2.3F},
      {"", "", 0.0F, 0.0F},
      {"", "bA", 2.0F, 1.5F},
      {"bA", "", 1.0F, std::nullopt},
      {"nA", "nAstAr", 1.5F, std::nullopt},  // length gap alone costs 2.0
  };
  for (const auto& c : cases) {
    const auto distance = phonetic_distance(c.a, c.b, c.bound);
    // Stops at the first disagreement, so the expected value below is only read when it exists.
    // For "bAt" and "kOs" the sum is 1.0 + 0.3 + 1.0 = 2.3.
    ASSERT_EQ(distance.has_value(), c.expected.has_value()) << c.a << " / " << c.b;
    if (distance) {
      EXPECT_NEAR(*distance, *c.expected, 1e-5) << c.a << " / " << c.b;
    }
  }
}

TEST(PhoneticDistance, LongKeysLeaveTheStackRows) {
  std::string a;
  for (int i = 0; i < 40; ++i) a += "bA";
  std::string b = a;
  b[1] = 'O';
  // The sizes cross 64 one step at a time and then go well past it. The changed vowel at index 1
  // is in every prefix, so the distance stays 0.3.
  for (std::size_t size : {62U, 63U, 64U, 65U, 80U}) {
    const auto distance = phonetic_distance(a.substr(0, size), b.substr(0, size), 1.0F);
    ASSERT_TRUE(distance.has_value()) << size;
    EXPECT_NEAR(*distance, 0.3F, 1e-5) << size;
  }
  EXPECT_FALSE(phonetic_distance(a, std::string(80, 'k'), 3.0F).has_value());
}

}  // namespace
}  // namespace ferrowhistle::vocabulary
