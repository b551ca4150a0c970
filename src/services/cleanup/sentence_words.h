#pragma once
// The closed classes of English that the word-class table leaves out (articles, pronouns,
// prepositions, conjunctions, auxiliaries), and the questions the spoken-command and case passes
// ask about a word's place: does it open a noun phrase, can it modify a noun, does it carry a
// sentence on after a noun. Words are passed lowercase.
#include <span>
#include <string_view>

#include "services/cleanup/word_classes.h"

namespace ferrowhistle::cleanup {

bool is_determiner(std::string_view lower);   // "a", "the", "their", "each"
bool is_preposition(std::string_view lower);  // "in", "near", "across"
bool is_auxiliary(std::string_view lower);    // "is", "was", "has", "will"
bool is_pronoun(std::string_view lower);      // "I", "she", "them"
bool is_conjunction(std::string_view lower);  // "and", "but", "because", "than"
bool is_ordinal(std::string_view lower);      // "first", "second", "last"
bool is_closed_class(std::string_view lower);

// A determiner that never stands alone: a noun always follows it ("the", "every", "their"; not
// "this", "her" or "no", which can end a phrase).
bool needs_a_noun(std::string_view lower);
// Words that open a noun phrase as a determiner does: the determiners, the ordinals, "one",
// "which", "what", and adjectives that pick out which or how long ("same", "whole", "certain",
// "short").
bool opens_noun_phrase(std::string_view lower);
// Prepositions that place something in time ("during", "within", "until").
bool is_time_preposition(std::string_view lower);
// A word that opens a clause after a comma: a conjunction, a relative pronoun or a negation ("and",
// "who", "that", "not", "instead").
bool opens_clause(std::string_view lower);
// A word that opens a sentence rather than going on with a noun phrase before it: a determiner, a
// pronoun, or a word a sentence starts with ("then", "so", "please", "thanks").
bool opens_sentence(std::string_view lower);
// The word, or the singular of a plural in "s", is one of the list ("items" for "item").
bool listed_or_plural(std::span<const std::string_view> list, std::string_view lower);

// A word before a unit of time that makes a rate of it ("per day", "twice a week", "each month").
bool makes_a_rate(std::string_view lower);
// Adverbs of time that stand where a noun could ("call Maria tomorrow"): never part of a name.
bool is_time_adverb(std::string_view lower);

// "driver's", "claimants'": a possessive opens a noun phrase as a determiner does.
bool is_possessive(std::string_view word);
// "one" ... "twenty", the tens and "hundred".
bool is_number_word(std::string_view lower);
// A count: "45", "2,000", "twenty", "forty-five"; not an ordinal ("2nd") or a code ("HO3").
bool is_count_word(std::string_view lower);

// An adjective before a noun: a word mainly used as one ("long", "red", "cracked"; not "front",
// "shed", "water").
bool can_modify_noun(std::string_view lower);

// A word that carries the sentence on after a noun: a preposition, an auxiliary, or a verb form
// that needs a subject ("flooded", "caused", "leaks"), not one that is mainly a noun ("photos").
bool continues_after_noun(std::string_view lower);

}  // namespace ferrowhistle::cleanup
