// Random UTF-8 through every pass: no crash, and valid UTF-8 out. The fragments mix the words the
// rules look for with characters whose lowercase form has a different byte length.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "services/context_rules/context_rules.h"
#include "services/context_rules/dose_units.h"
#include "services/context_rules/legal_citations.h"
#include "support/random_text.h"
#include "util/utf8.h"

namespace ferrowhistle::context_rules {
namespace {

constexpr std::array<std::string_view, 62> kFragments = {
    " ",       "  ",    ", ",        ". ",        "-",          "'",      "\u2019",  "(",       ")",
    "§",       "…",     "...",       "\n",        "%",          "/",      ";",       ":",       "0",
    "5",       "12",    "547",       "1983",      "0, ",        "mg",     "ML",      "units",   "v",
    "v.",      "vs",    "versus",    "U.S.",      "USC",        "C.F.R.", "part",    "sec",     "rule",
    "of",      "civil", "procedure", "b",         "six",        "eight",  "forty",   "hundred", "and",
    "Smith",   "Jones", "Corp.",     "F",         "second",     "Supp.",  "council", "co-",     "waver",
    "latches", "SD",    "ephibrial", "a febrile", "metoprolol", "İ",      "\u212A",  "\u2126"};

constexpr std::array<std::string_view, 12> kOddCharacters = {
    "\u212A", "\u2126",           "ß",      "Σ",      "ς",           "\u0307", "\u00a0",
    "\u2028", "\xF0\x9F\x98\x80", "\u00C5", "\u1E9E", "\u0130\u0130"};

// Sentences every pass rewrites; mutated below so the rules fire next to odd characters.
constexpr std::array<std::string_view, 12> kSeeds = {
    "Smith versus Jones five forty seven U.S. one twenty three nineteen ninety nine",
    "Roe vs Wade 410 US 113 1973",
    "Smith v. Acme Corp. 547 F. Supp. 2d 100 (1999)",
    "forty two USC nineteen eighty three",
    "40 CFR part 60",
    "Rule 26 b 4 a.",
    "rule of civil procedure twelve b six",
    "give 0, 5 mg and 0, 25%",
    "The patient is ephibrial today. SD-T wave",
    "Metoprolol 6-8 ER, 25mg, twice daily.",
    "Defense Council of record barred by latches",
    "jury waver of subrogation"};

// Inserts odd characters at random character boundaries of a seed sentence.
std::string mutated_seed(test::RandomText& random) {
  std::string text(kSeeds[static_cast<std::size_t>(random.pick(0, static_cast<int>(kSeeds.size()) - 1))]);
  for (int i = random.pick(0, 3); i > 0; --i) {
    auto pos = static_cast<std::size_t>(random.pick(0, static_cast<int>(text.size())));
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    const std::string_view extra =
        i % 2 ? kOddCharacters[static_cast<std::size_t>(random.pick(0, static_cast<int>(kOddCharacters.size()) - 1))]
              : std::string_view("\u0130 ");
    text.insert(pos, extra);
  }
  return text;
}

// Half of the texts are mutated seeds, half are fragments, odd characters and other scalar values.
std::string random_text(test::RandomText& random) {
  return random.pick(0, 1) == 0 ? mutated_seed(random) : random.next();
}

test::RandomTextRecipe recipe() {
  test::RandomTextRecipe recipe;
  recipe.scalar_percent = 20;
  recipe.pieces.assign(kFragments.begin(), kFragments.end());
  // The odd characters twice, so that they turn up about as often as the fragments' punctuation.
  for (int twice = 0; twice < 2; ++twice) {
    recipe.pieces.insert(recipe.pieces.end(), kOddCharacters.begin(), kOddCharacters.end());
  }
  return recipe;
}

TEST(ContextRulesFuzz, EveryPassKeepsTextValid) {
  test::RandomText random(20240613, recipe());
  for (int iteration = 0; iteration < 4000; ++iteration) {
    const std::string text = random_text(random);
    ASSERT_TRUE(utf8::is_valid(text));
    for (std::string_view edition : {"healthcare", "legal", "insurance"}) {
      const std::string out = apply_context_rules(text, edition);
      ASSERT_TRUE(utf8::is_valid(out)) << edition << " of \"" << text << "\" gave \"" << out << "\"";
    }
    ASSERT_EQ(apply_context_rules(text, "general"), text);
    const std::string cited = format_legal_citations(text);
    ASSERT_TRUE(utf8::is_valid(cited)) << "\"" << text << "\" gave \"" << cited << "\"";
    ASSERT_TRUE(utf8::is_valid(split_number_unit_tokens(text))) << text;
    ASSERT_TRUE(utf8::is_valid(drop_dose_phrase_commas(text))) << text;
    for (const auto& unit : normalize_dose_units(text)) ASSERT_FALSE(unit.empty());
  }
}

TEST(ContextRulesFuzz, InvalidBytesNeverCrash) {
  test::RandomText bytes(7, {.pieces = {}, .gaps = {""}, .max_parts = 16, .raw_bytes_percent = 100});
  for (int iteration = 0; iteration < 2000; ++iteration) {
    std::string text = bytes.next();
    text += " rule 12 b 6 v. Jones 5 U.S. 7 0, 5 mg";
    for (std::string_view edition : {"healthcare", "legal", "insurance"}) {
      (void)apply_context_rules(text, edition);
    }
    (void)format_legal_citations(text);
    (void)split_number_unit_tokens(text);
    (void)drop_dose_phrase_commas(text);
  }
}

}  // namespace
}  // namespace ferrowhistle::context_rules
