#pragma once
// What the words after a mark word read as, up to the end of their clause: a sentence of their own
// ("period in the laundry room the floor is buckled"), the rest of the clause the mark word's
// phrase is the subject of ("period in this policy is 14 days"), or a phrase with no verb.
#include <string_view>

namespace ferrowhistle::cleanup {

enum class FollowingWords {
  // A subject and its verb, after any opening phrase: "in the pantry the shelves collapsed", "to
  // reopen it the agent must call me", "she has no receipt".
  NewSentence,
  // A verb with no subject of its own, after any phrase: "in this policy is 14 days", "that splits
  // the name", "requiring surgery", "was longer".
  ClauseGoesOn,
  // A phrase and no verb ("in the legal description", "in March"), or nothing.
  PhraseOnly,
};

// Reads the words of `rest` (the text right after a mark word) up to the end of their clause: a
// written clause mark, a line feed or a spoken mark.
FollowingWords read_following_words(std::string_view rest);

// Whether the sentence ends where those words end: the text ends, or a full stop, "?", "!", a line
// feed or a spoken one follows them (not a comma or a colon).
bool sentence_ends_after_phrase(std::string_view rest);

}  // namespace ferrowhistle::cleanup
