#pragma once
// What happens to one heard word: left alone when it is a real English word in disguise (an
// inflected or derived form, a British spelling), otherwise replaced by the dictionary word
// nearest in spelling, the chosen specialty's word (healthcare), or the closest-sounding term
// (healthcare, stand-alone words only).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "services/term_snap/term_snap_index.h"

namespace ferrowhistle::term_snap {

// `word` is ASCII-lowercase. `stand_alone`: the word is not glued to letters, digits or joiners.
std::optional<std::string> snap_inflected_word(const TermSnapIndex& index, std::string_view word, bool stand_alone);

// The ending by which the word is an English stem plus an inflection or derivation, if any.
std::optional<std::string_view> english_inflection_suffix(const vocabulary::WordLists& lists, std::string_view word);

struct SpellingMatch {
  std::string word;
  std::size_t distance = 0;
  bool ambiguous = false;
};
// The word of `groups` nearest in spelling; q (5 or 4) sets how many edits a length allows.
std::optional<SpellingMatch> nearest_term_by_spelling(std::string_view word, const WordsByLength& groups,
                                                      std::size_t q);

bool first_letters_compatible(std::string_view word, std::string_view candidate);
bool is_plausible_spelling_snap(std::string_view word, std::string_view candidate);
bool has_near_drug_name(const TermSnapIndex& index, std::string_view word, std::string_view candidate,
                        std::size_t distance);
std::optional<std::string> snap_to_specialty_word(const TermSnapIndex& index, std::string_view word);

}  // namespace ferrowhistle::term_snap
