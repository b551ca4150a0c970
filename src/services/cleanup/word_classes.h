#pragma once
// The word classes an English word can take (noun, verb, adjective, adverb and the inflected
// forms), from a table compiled into the program in its final form: a byte-sorted text that a
// lookup bisects, so nothing is parsed or built at start and a lookup touches a few pages.
// Closed classes (articles, pronouns, prepositions, conjunctions) are not in it; the passes that
// read it know their own.
#include <string_view>

namespace ferrowhistle::cleanup {

struct WordClasses {
  bool noun = false;
  bool verb = false;
  bool adjective = false;
  bool adverb = false;
  // A main use of the word: a quarter or more of its senses in tagged English text.
  bool mainly_noun = false;
  bool mainly_verb = false;
  bool mainly_adjective = false;
  bool mainly_adverb = false;
  bool plural = false;       // "photos", "claims"
  bool verb_s_form = false;  // "floods"
  bool past_form = false;    // "flooded", "took", "broken"
  bool ing_form = false;     // "leaking"
  bool comparative = false;  // "longer", "reddest"
  bool place_name = false;   // "green_bay", "salt_lake_city": a place's name of several words

  bool known() const {
    return noun || verb || adjective || adverb || plural || verb_s_form || past_form || ing_form || comparative ||
           place_name;
  }
};

// The classes of a lowercase word ("water"), or of a two-word noun joined by "_" ("water_line");
// nothing known for a word the table lacks.
WordClasses word_classes(std::string_view lower);

// The classes as the table gives them, from an explicit table text (tests pass their own).
WordClasses word_classes_in(std::string_view table, std::string_view lower);

}  // namespace ferrowhistle::cleanup
