#pragma once
// Decoder case repair. The recogniser sometimes writes a whole take in title case ("Please Add A
// Comma After The Date"). Such a take is recognised by a spoken command word written with a
// capital in mid-sentence; then every capital that nothing justifies is lowercased, while
// sentence starts, names, titles with their names, dictionary terms, institutions and numbered
// references ("Rule 12") keep theirs. Salutations are normalised in every take ("Dear All" ->
// "Dear all", "Dear MR. Smith" -> "Dear Mr. Smith").
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/vocabulary/word_sets.h"

namespace ferrowhistle::vocabulary {
class WordLists;
}

namespace ferrowhistle::cleanup {

class TermSetCache;

// The pass. Reads the spoken names of the text shortcuts and, only when the take looks
// title-cased, the dictionary terms; without a connection or on a read error it goes on without
// them. Never fails; a take without any capital comes back at once. Invalid UTF-8 comes out as
// U+FFFD. Uses the embedded English lexicon unless one is given.
std::string repair_decoder_case(std::string_view text, const DatabaseSlot& db, TermSetCache& term_set);
std::string repair_decoder_case(std::string_view text, const DatabaseSlot& db, TermSetCache& term_set,
                                const vocabulary::WordLists& lexicon);

// What the repair reads from the database.
struct CaseRepairInputs {
  std::vector<std::string> spoken_names;                  // normalised spoken names of the text shortcuts
  std::vector<std::string> case_terms;                    // active dictionary terms written with a capital
  std::shared_ptr<const vocabulary::WordSet> term_words;  // the dictionary term set; null: none
};

// The repair of a take whose trigger fired: each sentence that itself looks title-cased is
// repaired, and the salutation rules run on every sentence. Expects valid UTF-8.
std::string repair_title_case(std::string_view text, const CaseRepairInputs& inputs,
                              const vocabulary::WordLists& lexicon);

// The trigger: a title-case word in mid-sentence that is a spoken punctuation word or part of a
// spoken punctuation pair ("Question Mark", "New Line"), or "insert" followed by a shortcut's
// spoken name with a capital in it.
bool has_spurious_title_case(std::string_view text, std::span<const std::string> spoken_names);

// The salutation rules alone; never changes the length of the text.
std::string fix_salutation_case(std::string_view text);

}  // namespace ferrowhistle::cleanup
