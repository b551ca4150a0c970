#pragma once
// The term index of the dictionary that the term snap and the correction pairs read, built from
// rows already read; dictionary_index_cache.h reads them from the database.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/database/records.h"
#include "services/term_snap/term_snap_index.h"
#include "services/vocabulary/word_sets.h"
#include "util/text_pairs.h"

namespace ferrowhistle::term_snap {

// Lowercased alternatives by term id, for the preloaded terms of one edition category.
using AlternativesById = std::unordered_map<std::string, vocabulary::WordSet>;
using AlternativesLoader = std::function<AlternativesById(std::string_view category)>;

// The lowercased alternatives of the embedded edition dictionary of the category, by stable id
// (none when it cannot be loaded).
AlternativesById embedded_preloaded_alternatives(std::string_view category);
// The retired alternatives of the category, by stable id.
AlternativesById embedded_retired_alternatives(std::string_view category);

// What the index builder needs beyond the rows. The two loaders name the alternatives the program
// already applies on its own (the embedded edition dictionary) or never applies (the retired ones):
// a user-modified preloaded term contributes only its other alternatives. An empty loader knows
// none, so such a term then contributes all of them. The preloaded term words are borrowed by
// every index built (the program's come with the clean-up caches); null: none.
struct TermIndexSources {
  AlternativesLoader preloaded_alternatives = embedded_preloaded_alternatives;
  AlternativesLoader retired_alternatives = embedded_retired_alternatives;
  const SnapLexicon* lexicon = &embedded_snap_lexicon();
  const vocabulary::PreloadedTermWords* preloaded_terms = nullptr;
};

// Term words, their lengths, the known words and the alternative phrases of the given terms.
// No specialty words; not a healthcare index.
std::shared_ptr<TermSnapIndex> build_term_snap_index(std::span<const database::DictionaryTerm> terms,
                                                     const TermIndexSources& sources = {});

// (lowercased alternative, term as written) for the alternatives the user owns, in term order:
// every alternative of a term that is not preloaded; of a preloaded term only when the user
// modified it, and then only the alternatives the program neither applies nor retired itself.
std::vector<text::TextPair> collect_user_pairs(std::span<const database::DictionaryTerm> terms,
                                               const TermIndexSources& sources);

// Adds the pairs to the index's user pairs and alternative phrases (a phrase already present
// keeps its first term).
void add_user_pairs(TermSnapIndex& index, std::vector<text::TextPair> pairs);

// The whole index of an edition from the active rows (no database): the rows of the edition's own
// category or of no edition category give the words; the other editions' rows give only their
// user-owned alternatives; a healthcare specialty other than "general" gives the preferred words.
std::shared_ptr<TermSnapIndex> make_term_snap_index(std::span<const database::DictionaryTerm> active_terms,
                                                    std::string_view edition, std::string_view specialty,
                                                    const TermIndexSources& sources = {});

}  // namespace ferrowhistle::term_snap
