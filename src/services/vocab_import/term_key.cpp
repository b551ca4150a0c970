/*
 * Builds comparison keys from a term, its set and, where wanted, its category, each normalised
 * first, so that equal keys mean the same term.
 */
#include "services/vocab_import/term_key.h"

#include "services/dictionary/term_key.h"
#include "services/vocab_import/import_sets.h"
#include "util/text_case.h"
#include "util/trim.h"

namespace ferrowhistle::vocab_import {
namespace {

// Keeps the parts apart: without it, "ab" in set "c" and "a" in set "bc" would share a key.
constexpr char kKeySeparator = '\xff';

}  // namespace

std::string canonical_category(std::string_view category) {
  const std::string_view trimmed = text::trim_white_space(category);
  // Apart from this one name, letter case counts: "Legal" and "legal" stay different categories.
  if (trimmed.size() == 7 && text::ascii_iequals(trimmed, "medical")) return "healthcare";
  return std::string(trimmed);
}

std::string same_term_key(std::string_view term, std::string_view set) {
  std::string key = dictionary::term_key(term);
  key += kKeySeparator;
  key += set_name_key(text::trim_white_space(set));
  return key;
}

std::string same_term_key(std::string_view term, std::string_view set, std::string_view category) {
  std::string key = same_term_key(term, set);
  key += kKeySeparator;
  key += canonical_category(category);
  return key;
}

}  // namespace ferrowhistle::vocab_import
