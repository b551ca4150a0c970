#pragma once
// The trusted correction pairs of a take: the pairs the user owns (their own and learned terms
// whole; of the preloaded edition terms only the alternatives the user added), both texts
// lowercased. A dictionary pair found here is applied without the plausibility test.
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/database/records.h"
#include "services/term_snap/dictionary_index.h"
#include "util/text_pairs.h"

namespace ferrowhistle::cleanup {

// The lowercased alternatives that an edition's embedded dictionary lists or that were retired,
// by stable id, read once per edition (the embedded data never changes while the program runs).
class EmbeddedAlternatives {
 public:
  EmbeddedAlternatives(term_snap::AlternativesLoader preloaded, term_snap::AlternativesLoader retired)
      : preloaded_(std::move(preloaded)), retired_(std::move(retired)) {}
  EmbeddedAlternatives(const EmbeddedAlternatives&) = delete;
  EmbeddedAlternatives& operator=(const EmbeddedAlternatives&) = delete;

  // A copy of the set of the id (empty when the edition does not list it).
  vocabulary::WordSet of(std::string_view edition, const std::string& id);

 private:
  std::mutex mutex_;
  term_snap::AlternativesLoader preloaded_;
  term_snap::AlternativesLoader retired_;
  std::unordered_map<std::string, term_snap::AlternativesById> editions_;
};

// Trusted pairs of the user-owned terms: a preloaded term (by its stable id) loses the
// alternatives its edition lists or retired; the rest go through build_correction_pairs.
text::TextPairSet trusted_pairs_of(std::vector<database::DictionaryTerm> user_terms, EmbeddedAlternatives& known);

// trusted_pairs_of the user-owned terms of the active sets; empty without a connection or when
// they cannot be read.
text::TextPairSet build_edition_corrections(const DatabaseSlot& slot, EmbeddedAlternatives& known);

}  // namespace ferrowhistle::cleanup
