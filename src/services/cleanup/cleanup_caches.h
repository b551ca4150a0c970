#pragma once
// The tables the clean-up chain builds from the dictionary and keeps between takes: built once
// (by the start-up loading or the first take) and shared by every later take until the
// dictionary, the edition or the specialty changes. One object per program; tests build their own.
#include <utility>

#include "services/cleanup/chain_preload.h"
#include "services/cleanup/dictionary_corrections.h"
#include "services/cleanup/edition_corrections.h"
#include "services/cleanup/term_set.h"
#include "services/term_snap/dictionary_index.h"
#include "services/term_snap/dictionary_index_cache.h"
#include "services/vocabulary/preloaded_term_words.h"

namespace ferrowhistle::cleanup {

class CleanupCaches {
 public:
  // `preloaded_terms` reads the term texts of one embedded edition dictionary (the program passes
  // the dictionary area's loader).
  explicit CleanupCaches(vocabulary::PreloadedTermLoader preloaded_terms)
      : preloaded_terms(std::move(preloaded_terms)) {}
  CleanupCaches(const CleanupCaches&) = delete;
  CleanupCaches& operator=(const CleanupCaches&) = delete;

  // Where the chain's term indexes and correction runs look words up: the lists compiled into the
  // program and the preloaded term words below.
  term_snap::TermIndexSources index_sources() const { return {.preloaded_terms = &preloaded_terms}; }
  DictionaryCorrectionSources correction_sources() const { return {.index = index_sources()}; }

  // First, so that it is torn down last: every index built here borrows it.
  vocabulary::PreloadedTermWords preloaded_terms;
  term_snap::TermIndexCache term_index;
  TermSetCache term_set;
  CorrectionRunCache correction_runs;
  EmbeddedAlternatives alternatives{term_snap::embedded_preloaded_alternatives,
                                    term_snap::embedded_retired_alternatives};
  // Last, so that it is torn down first: no table is freed while a loading still builds on it.
  ChainLoadings loadings;
};

}  // namespace ferrowhistle::cleanup
