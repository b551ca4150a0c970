#pragma once
// Dose-aware text functions of the healthcare edition: numbers kept apart from their units,
// stray commas inside a dose phrase removed, and the units a phrase names.
#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::context_rules {

// One space-separated word of a sentence core, without its trailing comma.
struct DoseSpan {
  std::string text;
  bool had_comma = false;
};

// Puts one space between a number and a unit written against it (5mg -> 5 mg).
std::string split_number_unit_tokens(std::string_view text);

// Removes the commas that split a dose from its drug and its frequency.
std::string drop_dose_phrase_commas(std::string_view text);

bool is_dose_unit_word(std::string_view word);
bool is_frequency_word(std::span<const DoseSpan> words, std::size_t index);

// Maximal runs of ASCII letters and digits, ASCII-lowercased, in order.
std::vector<std::string> collect_word_tokens(std::string_view phrase);

// The canonical units (mcg, mg, g, kg, ng, ml, l, unit, meq, mmol) the phrase names.
std::set<std::string> normalize_dose_units(std::string_view phrase);

}  // namespace ferrowhistle::context_rules
