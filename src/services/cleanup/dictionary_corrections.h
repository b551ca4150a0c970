#pragma once
// The dictionary correction pairs of one clean-up run: every (misheard form -> term) pair of the
// active dictionary, or of the embedded edition dictionary when the edition's own terms are
// missing from the database, passed through the unsafe-correction and real-word filters.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/cleanup/personal_corrections.h"
#include "services/cleanup/real_word_filter.h"
#include "services/dictionary/correction_pairs.h"
#include "services/dictionary/dictionary_state.h"
#include "services/dictionary/retired_corrections.h"
#include "services/term_snap/dictionary_index.h"

namespace ferrowhistle::cleanup {

class CleanupCaches;

// Where the filters look words up: the lists and embedded-alternative loaders of the term
// indexes, and the retired pairs. The program uses the caches' own (`CleanupCaches::correction_sources`);
// tests bring their own.
struct DictionaryCorrectionSources {
  term_snap::TermIndexSources index;
  RetiredPairTest is_retired = dictionary::is_retired_pair;
};

struct CorrectionRun;

// The filtered pairs of the last database run, valid while the connection, its dictionary state,
// the edition's term index (which carries the specialty) and the retired-pair test are the ones
// they were built from. Only a retired-pair test that is a plain function can be compared, so
// only such runs are kept.
struct CorrectionRunKey {
  const void* slot = nullptr;
  std::string edition;
  dictionary::DictionarySnapshot dictionary;
  std::shared_ptr<const term_snap::TermSnapIndex> index;
  bool (*is_retired)(std::string_view, std::string_view) = nullptr;
};

struct CorrectionRunCache {
  // Held through a whole build: a take that arrives while the start-up loading judges the pairs
  // waits for that run instead of judging them again.
  std::mutex building;
  std::mutex mutex;
  std::optional<CorrectionRunKey> key;
  std::shared_ptr<const CorrectionRun> run;
  // The pairs built from the embedded terms while the edition has no rows, kept the same way: a
  // take does not read and judge the whole embedded dictionary again.
  std::optional<CorrectionRunKey> fallback_key;
  std::shared_ptr<const CheckedCorrections> fallback;
};

// The ordered pairs to apply. Never fails: a missing connection, a failed read or an empty map is
// logged (each line prefixed with `run_label`) and gives fewer pairs. Without an edition the pairs
// only pass the unsafe-correction filter; with one, also the real-word filter over the edition's
// cached term index (or, on the fallback path, a private index of the terms used).
std::vector<CorrectionPair> build_dictionary_corrections(CleanupCaches& caches, const DatabaseSlot& slot,
                                                         std::optional<std::string_view> edition,
                                                         std::string_view run_label,
                                                         const DictionaryCorrectionSources& sources);

// The same pairs with their plausibility, shared with the run kept while the dictionary and its
// term index stay the same, so that a take neither copies them nor judges them again.
std::shared_ptr<const CheckedCorrections> build_checked_dictionary_corrections(
    CleanupCaches& caches, const DatabaseSlot& slot, std::optional<std::string_view> edition,
    std::string_view run_label, const DictionaryCorrectionSources& sources);

}  // namespace ferrowhistle::cleanup
