#pragma once
// Misrecognitions typical of an edition's vocabulary ("EBIT de" for EBITDA, "lesinipral" for
// lisinopril ...), repaired after the dictionary and personal corrections.
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::cleanup {

// The edition's pairs in table order, each replacing every whole-word occurrence of its text
// (ASCII case ignored) by the replacement as written; a later pair sees what earlier ones wrote.
// Whole words only, so "syncopated" or "sun premium" never lose part of a word. An absent edition,
// or one without pairs, changes nothing.
std::string fix_edition_misrecognitions(std::string_view text, std::optional<std::string_view> edition);

}  // namespace ferrowhistle::cleanup
