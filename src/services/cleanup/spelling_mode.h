#pragma once
// Spelling mode: a word dictated letter by letter after "spell" is written as one word and
// shielded from every later clean-up pass by a placeholder token. Two small passes run before it:
// a title, "spell" and an already written name lose the keyword ("Mr. spell Nguyen" ->
// "Mr. Nguyen"), and "doctor" before a spelled name becomes "Dr.".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/cleanup/placeholder_tokens.h"

namespace ferrowhistle::vocabulary {
class WordLists;
}

namespace ferrowhistle::cleanup {

struct SpellingResult {
  std::string text;
  std::vector<std::string> spelled_words;  // in text order
};

// Replaces each spelled sequence by the placeholder token of its word (appended to
// `placeholders`) and the sequence's trailing text. A hyphen-spelled word takes the hyphenated
// words after it along, after a space ("S-M-I-T-H-report" -> "Smith report"), except first names
// ("S-M-I-T-H-Jones" -> "Smith-Jones"). Never fails; invalid UTF-8 comes out as U+FFFD.
SpellingResult apply_spelling_pass(std::string_view text, PlaceholderList& placeholders);
SpellingResult apply_spelling_pass(std::string_view text, PlaceholderList& placeholders,
                                   const vocabulary::WordLists& lexicon);

// Whether the text ends with the placeholder token of one of the first `spelled` entries of the
// run's placeholder list, which the spelling pass filled: the text ends in a spelled word.
bool ends_with_spelled_word(std::string_view text, std::size_t spelled);

struct SpelledSuffix {
  std::string text;
  std::size_t consumed = 0;  // bytes, the hyphen included
};

// The hyphenated word at the start of `text` ("-report"), lowercased when it is a capitalised
// English word; absent without a hyphen (also U+2010, U+2011), with fewer than two letters, or
// when the word is a first name.
std::optional<SpelledSuffix> spelled_word_suffix(std::string_view text);
std::optional<SpelledSuffix> spelled_word_suffix(std::string_view text, const vocabulary::WordLists& lexicon);

// "Mr. spell, Nguyen" -> "Mr. Nguyen", "doctor spell Kowalski" -> "Dr. Kowalski": a title, the
// keyword and a capitalised name of four letters or more that is neither English nor a
// spelling-alphabet word nor the start of a spelled sequence. Never fails.
std::string spell_titled_names(std::string_view text);
std::string spell_titled_names(std::string_view text, const vocabulary::WordLists& lexicon);

// "doctor spell S M I T H" -> "Dr. spell S M I T H", which the spelling pass then makes
// "Dr. Smith". Never fails.
std::string spell_after_doctor(std::string_view text);
std::string spell_after_doctor(std::string_view text, const vocabulary::WordLists& lexicon);

}  // namespace ferrowhistle::cleanup
