#pragma once
// The tables the clean-up chain builds from the dictionary and keeps between takes: built once
// (by the start-up loading or the first take) and shared by every later take until the
// dictionary, the edition or the specialty changes. One object per program; tests build their own.
#include "services/cleanup/chain_preload.h"
#include "services/cleanup/dictionary_corrections.h"
#include "services/cleanup/edition_corrections.h"
#include "services/cleanup/term_set.h"
#include "services/term_snap/dictionary_index.h"
#include "services/term_snap/dictionary_index_cache.h"

namespace ferrowhistle::cleanup {

class CleanupCaches {
 public:
  CleanupCaches() = default;
  CleanupCaches(const CleanupCaches&) = delete;
  CleanupCaches& operator=(const CleanupCaches&) = delete;

  term_snap::TermIndexCache term_index;
  TermSetCache term_set;
  CorrectionRunCache correction_runs;
  EmbeddedAlternatives alternatives{term_snap::embedded_preloaded_alternatives,
                                    term_snap::embedded_retired_alternatives};
  // Last, so that it is torn down first: no table is freed while a loading still builds on it.
  ChainLoadings loadings;
};

}  // namespace ferrowhistle::cleanup
