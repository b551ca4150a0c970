// Random UTF-8 through every pass: no crash, and valid UTF-8 out. The fragments mix the words the
// rules look for with characters whose lowercase form has a different byte length.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>

#include "services/context_rules/context_rules.h"
#include "services/context_rules/dose_units.h"
#include "services/context_rules/legal_citations.h"
#include "util/utf8.h"

namespace ferrowhistle::context_rules {
namespace {

constexpr std::array<std::string_view, 62> kFragments = {
    " ", "  ", ", ", ". ", "-", "'", "\u2019", "(", ")", "§", "…", "...", "\n", "%", "/", ";", ":",
    "0", "5", "12", "547", "1983", "0, ", "mg", "ML", "units", "v", "v.", "vs", "versus", "U.S.",
    "USC", "C.F.R.", "part", "sec", "rule", "of", "civil", "procedure", "b", "six", "eight", "forty",
    "hundred", "and", "Smith", "Jones", "Corp.", "F", "second", "Supp.", "council", "co-", "waver",
    "latches", "SD", "ephibrial", "a febrile", "metoprolol", "İ", "\u212A", "\u2126"};

constexpr std::array<std::string_view, 12> kOddCharacters = {
    "\u212A", "\u2126", "ß", "Σ", "ς", "\u0307", "\u00a0", "\u2028", "\xF0\x9F\x98\x80", "\u00C5", "\u1E9E", "\u0130\u0130"};

// Sentences every pass rewrites; mutated below so the rules fire next to odd characters.
constexpr std::array<std::string_view, 12> kSeeds = {
    "Smith versus Jones five forty seven U.S. one twenty three nineteen ninety nine",
    "Roe vs Wade 410 US 113 1973", "Smith v. Acme Corp. 547 F. Supp. 2d 100 (1999)",
    "forty two USC nineteen eighty three", "40 CFR part 60", "Rule 26 b 4 a.",
    "rule of civil procedure twelve b six", "give 0, 5 mg and 0, 25%",
    "The patient is ephibrial today. SD-T wave", "Metoprolol 6-8 ER, 25mg, twice daily.",
    "Defense Council of record barred by latches", "jury waver of subrogation"};

// Inserts odd characters at random character boundaries of a seed sentence.
std::string mutated_seed(std::mt19937& rng) {
  std::uniform_int_distribution<std::size_t> seed(0, kSeeds.size() - 1);
  std::uniform_int_distribution<std::size_t> odd(0, kOddCharacters.size() - 1);
  std::uniform_int_distribution<int> count(0, 3);
  std::string text(kSeeds[seed(rng)]);
  for (int i = count(rng); i > 0; --i) {
    std::uniform_int_distribution<std::size_t> at(0, text.size());
    std::size_t pos = at(rng);
    while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    const std::string_view extra = i % 2 ? kOddCharacters[odd(rng)] : std::string_view("\u0130 ");
    text.insert(pos, extra);
  }
  return text;
}

std::string random_text(std::mt19937& rng) {
  if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) return mutated_seed(rng);
  std::uniform_int_distribution<int> length(0, 24);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<std::size_t> fragment(0, kFragments.size() - 1);
  std::uniform_int_distribution<std::size_t> odd(0, kOddCharacters.size() - 1);
  std::uniform_int_distribution<int> scalar(0x20, 0x2FFF);
  std::string text;
  const int parts = length(rng);
  for (int i = 0; i < parts; ++i) {
    const int k = kind(rng);
    if (k < 6) {
      text += kFragments[fragment(rng)];
    } else if (k < 8) {
      text += kOddCharacters[odd(rng)];
    } else {
      char32_t c = static_cast<char32_t>(scalar(rng));
      if (c >= 0xD800 && c <= 0xDFFF) c = 'x';
      utf8::append(text, c);
    }
  }
  return text;
}

TEST(ContextRulesFuzz, EveryPassKeepsTextValid) {
  std::mt19937 rng(20240613);
  for (int iteration = 0; iteration < 4000; ++iteration) {
    const std::string text = random_text(rng);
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
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 40);
  for (int iteration = 0; iteration < 2000; ++iteration) {
    std::string text;
    for (int i = length(rng); i > 0; --i) text.push_back(static_cast<char>(byte(rng)));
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
