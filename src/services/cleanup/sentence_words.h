#pragma once
// The closed classes of English that the word-class table leaves out (articles, pronouns,
// prepositions, conjunctions, auxiliaries), and the questions the spoken-command and case passes
// ask about a word's place: does it open a noun phrase, can it modify a noun, does it carry a
// sentence on after a noun. Words are passed lowercase.
#include <string_view>

#include "services/cleanup/word_classes.h"

namespace ferrowhistle::cleanup {

bool is_determiner(std::string_view lower);   // "a", "the", "their", "each"
bool is_preposition(std::string_view lower);  // "in", "near", "across"
bool is_auxiliary(std::string_view lower);    // "is", "was", "has", "will"
bool is_closed_class(std::string_view lower);
// Adverbs of time that stand where a noun could ("call Maria tomorrow"): never part of a name.
bool is_time_adverb(std::string_view lower);

// "driver's", "claimants'": a possessive opens a noun phrase as a determiner does.
bool is_possessive(std::string_view word);
// "45", "2,000", "twenty".
bool is_count_word(std::string_view lower);

// An adjective before a noun: a word mainly used as one ("long", "red", "cracked"; not "front",
// "shed", "water").
bool can_modify_noun(std::string_view lower);

// A word that carries the sentence on after a noun: a preposition, an auxiliary, or a verb form
// that needs a subject ("flooded", "caused", "leaks"), not one that is mainly a noun ("photos").
bool continues_after_noun(std::string_view lower);

}  // namespace ferrowhistle::cleanup
