#pragma once
// The dictionary as the clean-up passes see it: the set of the user's own term words (spellings
// the British-to-American pass and the case repair leave alone) and the term index that the term
// snap and the correction pairs read. Everything here works on rows already read; the loaders
// that read them from the database are in term_index_loader.h.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "services/database/records.h"
#include "services/term_snap/term_snap_index.h"
#include "services/vocabulary/word_sets.h"

namespace ferrowhistle::cleanup {

// Lowercased alternatives by term id, for the preloaded terms of one edition category.
using AlternativesById = std::unordered_map<std::string, vocabulary::WordSet>;
using AlternativesLoader = std::function<AlternativesById(std::string_view category)>;

// What the index builder needs beyond the rows. The two loaders name the alternatives the program
// already applies on its own (the embedded edition dictionary and the retired-alternatives table):
// a user-modified preloaded term contributes only its other alternatives. An empty loader knows
// none, so such a term then contributes all of them.
struct TermIndexSources {
  AlternativesLoader preloaded_alternatives;
  AlternativesLoader retired_alternatives;
  const term_snap::SnapLexicon* lexicon = &term_snap::embedded_snap_lexicon();
};

// Words of the terms' own text (not their alternatives): runs of Unicode letters, digits and "'",
// fully lowercased. Pass the user-owned terms.
vocabulary::WordSet build_dictionary_term_set(std::span<const database::DictionaryTerm> terms);

// Term words, their lengths, the known words and the alternative phrases of the given terms.
// No specialty words; not a healthcare index.
std::shared_ptr<term_snap::TermSnapIndex> build_term_snap_index(
    std::span<const database::DictionaryTerm> terms, const TermIndexSources& sources = {});

// Adds (lowercased alternative -> term) for the alternatives the user owns; a phrase already
// present keeps its first term.
void collect_user_pairs(std::span<const database::DictionaryTerm> terms,
                        const TermIndexSources& sources, vocabulary::PhraseMap& pairs);

// The whole index of an edition from the active rows (no database): the rows of the edition's own
// category or of no edition category give the words; the other editions' rows give only their
// user-owned alternatives; a healthcare specialty other than "general" gives the preferred words.
std::shared_ptr<term_snap::TermSnapIndex> make_term_snap_index(
    std::span<const database::DictionaryTerm> active_terms, std::string_view edition,
    std::string_view specialty, const TermIndexSources& sources = {});

}  // namespace ferrowhistle::cleanup
