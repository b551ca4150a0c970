#include "services/cleanup/dictionary_corrections.h"

#include <memory>
#include <string>
#include <utility>

#include "core/log.h"
#include "services/cleanup/unsafe_corrections.h"
#include "services/database/database.h"
#include "services/dictionary/dictionary_state.h"
#include "services/dictionary/edition_terms.h"
#include "services/dictionary/preloaded_seeding.h"
#include "services/term_snap/dictionary_index_cache.h"

namespace ferrowhistle::cleanup {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::cleanup"};

using database::Database;
using database::DictionaryTerm;

// A count that cannot be read counts as none.
std::int64_t edition_row_count(Database& db, std::string_view edition) {
  return dictionary::count_dictionary_terms(db, edition).value_or(0);
}

struct Fallback {
  std::vector<CorrectionPair> pairs;
  std::shared_ptr<const term_snap::TermSnapIndex> index;
};

// The active terms again, plus the embedded edition dictionary when the edition has no rows.
Fallback fallback_corrections(const DatabaseSlot& slot, std::string_view edition, std::string_view run_label,
                              const DictionaryCorrectionSources& sources) {
  std::vector<DictionaryTerm> terms;
  std::int64_t count = 0;
  {
    auto db = slot->lock();
    if (*db) {
      if (auto active = dictionary::load_active_dictionary_terms(**db)) {
        terms = std::move(*active);
      } else {
        kLog.error("{}: failed to load dictionary terms from database: {}", run_label, active.error().display());
      }
      count = edition_row_count(**db, edition);
    } else {
      kLog.error("{}: database not initialized while loading dictionary terms", run_label);
    }
  }
  if (count > 0) {
    kLog.info("{}: {} dictionary terms available in database for {}", run_label, count, edition);
  } else {
    kLog.error("{}: {} dictionary terms are missing from the database; using embedded fallback terms", run_label,
               edition);
    auto embedded = dictionary::load_preloaded_dictionary(edition);
    if (!embedded) {
      kLog.error("{}: failed to load embedded fallback terms for {}: {}", run_label, edition, embedded.error());
    } else {
      kLog.warn("{}: loaded {} embedded fallback terms for {}", run_label, embedded->size(), edition);
      terms.insert(terms.end(), std::make_move_iterator(embedded->begin()), std::make_move_iterator(embedded->end()));
    }
  }
  Fallback fallback;
  fallback.index = term_snap::build_term_snap_index(terms, sources.index);
  fallback.pairs = dictionary::build_correction_pairs(std::move(terms));
  if (fallback.pairs.empty()) {
    kLog.error("{}: embedded fallback correction map is still empty for {}", run_label, edition);
  } else {
    kLog.warn("{}: using {} fallback corrections for {}", run_label, fallback.pairs.size(), edition);
  }
  return fallback;
}

}  // namespace

std::vector<CorrectionPair> build_dictionary_corrections(const DatabaseSlot& slot,
                                                         std::optional<std::string_view> edition,
                                                         std::string_view run_label,
                                                         const DictionaryCorrectionSources& sources) {
  std::vector<CorrectionPair> pairs;
  std::int64_t count = 0;
  {
    auto db = slot->lock();
    if (*db) {
      if (auto active = dictionary::load_active_dictionary_terms(**db)) {
        pairs = dictionary::build_correction_pairs(std::move(*active));
      } else {
        kLog.error("{}: failed to build database correction map: {}", run_label, active.error().display());
      }
      if (edition) count = edition_row_count(**db, *edition);
    } else if (edition) {
      kLog.error("{}: database not initialized while loading corrections", run_label);
    }
  }

  std::shared_ptr<const term_snap::TermSnapIndex> index;
  if (!edition) {
    if (pairs.empty()) kLog.warn("{}: dictionary correction map is empty", run_label);
  } else if (count == 0 || pairs.empty()) {
    if (count == 0) {
      kLog.error("{}: {} correction path has no database terms; building fallback corrections from embedded terms",
                 run_label, *edition);
    } else {
      kLog.error(
          "{}: database correction map is empty for {} despite {} dictionary terms; building embedded fallback "
          "corrections",
          run_label, *edition, count);
    }
    Fallback fallback = fallback_corrections(slot, *edition, run_label, sources);
    pairs = std::move(fallback.pairs);
    index = std::move(fallback.index);
  } else {
    kLog.info("{}: using {} database corrections for {}", run_label, pairs.size(), *edition);
    index = term_snap::load_term_snap_index(slot, edition, sources.index);
  }

  drop_unsafe_corrections(pairs, run_label);
  if (index) filter_real_word_pairs(pairs, *index, edition, run_label, sources.is_retired);
  return pairs;
}

}  // namespace ferrowhistle::cleanup
