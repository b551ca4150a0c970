/*
 * Turns dictionary terms into the filtered correction pairs of a clean-up run and keeps the result
 * while the dictionary stays the same. With an edition, a build tries the kept run, then the
 * database, and turns to the fallback when the edition has no rows or the active terms give no
 * pairs. Such builds run one at a time under `building`, which is taken before the slot lock and
 * the cache's `mutex`; those two are not held together here. Failed reads are logged and the build
 * goes on with what it has.
 */
#include "services/cleanup/dictionary_corrections.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/log.h"
#include "services/cleanup/cleanup_caches.h"
#include "services/cleanup/unsafe_corrections.h"
#include "services/database/database.h"
#include "services/dictionary/dictionary_state.h"
#include "services/dictionary/edition_terms.h"
#include "services/dictionary/preloaded_seeding.h"

namespace ferrowhistle::cleanup {

// What one database run found, enough to repeat its log lines: the pairs listed before the
// filters, the unsafe drops, the real-word drop count and the pairs that passed.
struct CorrectionRun {
  std::size_t listed = 0;
  UnsafeDrops unsafe;
  std::size_t real_word_dropped = 0;
  std::shared_ptr<const CheckedCorrections> checked;
};

namespace {

constexpr log::Logger kLog{"ferrowhistle::services::cleanup"};

using database::Database;
using RetiredFunction = bool (*)(std::string_view, std::string_view);
using database::DictionaryTerm;

// A count that cannot be read counts as none.
std::int64_t edition_row_count(Database& db, std::string_view edition) {
  // Zero sends the build to the fallback, so a failed count has the same effect as an edition
  // without rows.
  return dictionary::count_dictionary_terms(db, edition).value_or(0);
}

struct FallbackCorrections {
  std::vector<CorrectionPair> pairs;
  std::shared_ptr<const term_snap::TermSnapIndex> index;
};

// The active terms again, plus the embedded edition dictionary when the edition has no rows.
FallbackCorrections fallback_corrections(const DatabaseSlot& slot, std::string_view edition, std::string_view run_label,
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
      // Counted again because the slot was unlocked after the caller's count, so the rows may have
      // changed.
      count = edition_row_count(**db, edition);
    } else {
      kLog.error("{}: database not initialized while loading dictionary terms", run_label);
    }
  }
  // Rows can exist and still give no pairs. The embedded terms are then left out, and the pairs
  // come from the active terms alone.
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
      // Embedded terms go after the active ones, which keep their place at the front of the list.
      terms.insert(terms.end(), std::make_move_iterator(embedded->begin()), std::make_move_iterator(embedded->end()));
    }
  }
  FallbackCorrections fallback;
  // The index must be built first: the next line moves the terms away.
  fallback.index = term_snap::build_term_snap_index(terms, sources.index);
  fallback.pairs = dictionary::build_correction_pairs(std::move(terms));
  if (fallback.pairs.empty()) {
    kLog.error("{}: embedded fallback correction map is still empty for {}", run_label, edition);
  } else {
    kLog.warn("{}: using {} fallback corrections for {}", run_label, fallback.pairs.size(), edition);
  }
  return fallback;
}

// Judges the pairs once and makes the result const, because the same object is handed to callers
// and may stay in the cache.
std::shared_ptr<const CheckedCorrections> checked(std::vector<CorrectionPair> pairs) {
  return std::make_shared<const CheckedCorrections>(check_plausibility(std::move(pairs)));
}

// `target` gives a pointer only when the stored callable is exactly this function pointer type. A
// lambda or function object gives null, which turns off both the lookup and the keeping of runs,
// since two such tests cannot be compared.
RetiredFunction plain_retired_test(const DictionaryCorrectionSources& sources) {
  const auto* target = sources.is_retired.target<RetiredFunction>();
  return target ? *target : nullptr;
}

void log_database_corrections(std::size_t listed, std::string_view edition, std::string_view run_label) {
  kLog.info("{}: using {} database corrections for {}", run_label, listed, edition);
}

// The kept run of the dictionary as it stands, if any.
std::shared_ptr<const CorrectionRun> cached_run(CleanupCaches& caches, const DatabaseSlot& slot,
                                                std::string_view edition, const DictionaryCorrectionSources& sources) {
  const RetiredFunction is_retired = plain_retired_test(sources);
  if (!is_retired) return nullptr;
  // Shares ownership, so the connection compared below stays alive after the slot is unlocked.
  std::shared_ptr<Database> connection;
  std::optional<dictionary::DictionaryState> state;
  {
    auto db = slot->lock();
    if (!*db) return nullptr;
    connection = *db;
    auto read = dictionary::read_dictionary_state(**db);
    if (!read) return nullptr;
    state = *read;
  }
  CorrectionRunCache& cache = caches.correction_runs;
  {
    // This first look spares the index load when the run cannot match anyway. The mutex is
    // released before that load.
    std::lock_guard lock(cache.mutex);
    if (!cache.key || cache.key->slot != slot.get() || cache.key->edition != edition ||
        cache.key->is_retired != is_retired || !cache.key->dictionary.matches(connection, *state)) {
      return nullptr;
    }
  }
  // The index is checked after the state: a changed specialty gives a new index.
  const auto index = caches.term_index.load(slot, edition, sources.index);
  // The key is tested again because the mutex was free during the load. Indexes are compared by
  // pointer, so a rebuilt index misses the kept run even if its contents are equal.
  std::lock_guard lock(cache.mutex);
  if (!index || !cache.key || cache.key->index != index) return nullptr;
  return cache.run;
}

// The fallback pairs kept for this dictionary state, if the key (read with the rows) matches.
std::shared_ptr<const CheckedCorrections> kept_fallback(CorrectionRunCache& cache,
                                                        const std::optional<CorrectionRunKey>& key,
                                                        const std::shared_ptr<Database>& connection,
                                                        const std::optional<dictionary::DictionaryState>& state) {
  // The key is absent when the active terms could not be loaded or the retired-pair test is not a
  // plain function.
  if (!key || !state) return nullptr;
  std::lock_guard lock(cache.mutex);
  const std::optional<CorrectionRunKey>& kept = cache.fallback_key;
  // The key's index takes no part here: a fallback key is stored with a null one, as the fallback
  // filters with its own index.
  if (!kept || kept->slot != key->slot || kept->edition != key->edition || kept->is_retired != key->is_retired ||
      !kept->dictionary.matches(connection, *state)) {
    return nullptr;
  }
  return cache.fallback;
}

}  // namespace

// Copies the pairs out, because the shared result is const and may also sit in the cache. Each
// path of the checked build returns an object, so the pointer needs no test.
std::vector<CorrectionPair> build_dictionary_corrections(CleanupCaches& caches, const DatabaseSlot& slot,
                                                         std::optional<std::string_view> edition,
                                                         std::string_view run_label,
                                                         const DictionaryCorrectionSources& sources) {
  return build_checked_dictionary_corrections(caches, slot, edition, run_label, sources)->pairs;
}

std::shared_ptr<const CheckedCorrections> build_checked_dictionary_corrections(
    CleanupCaches& caches, const DatabaseSlot& slot, std::optional<std::string_view> edition,
    std::string_view run_label, const DictionaryCorrectionSources& sources) {
  // Declared out here so that the lock lasts until the function returns. It stays empty without an
  // edition, since such a build neither reads nor fills the cache.
  std::unique_lock<std::mutex> building;
  if (edition) {
    building = std::unique_lock(caches.correction_runs.building);
    if (const auto run = cached_run(caches, slot, *edition, sources)) {
      // A kept run writes the same three log lines as a fresh one, from the numbers stored with
      // it.
      log_database_corrections(run->listed, *edition, run_label);
      log_unsafe_drops(run->unsafe, run_label);
      log_real_word_drops(run->real_word_dropped, run->checked->pairs.size(), run_label);
      return run->checked;
    }
  }

  std::vector<CorrectionPair> pairs;
  std::int64_t count = 0;
  std::optional<CorrectionRunKey> key;
  std::shared_ptr<Database> connection;
  std::optional<dictionary::DictionaryState> state;
  {
    auto db = slot->lock();
    if (*db) {
      connection = *db;
      // The state is read with the rows, so a kept run never outlives the rows it came from.
      const RetiredFunction is_retired = plain_retired_test(sources);
      if (edition && is_retired) {
        if (auto read = dictionary::read_dictionary_state(**db)) state = *read;
      }
      if (auto active = dictionary::load_active_dictionary_terms(**db)) {
        pairs = dictionary::build_correction_pairs(std::move(*active));
        if (state) {
          // The index is left null here and filled in once the real-word filter has an index to
          // use.
          key.emplace(CorrectionRunKey{slot.get(), std::string(*edition), dictionary::DictionarySnapshot(*db, *state),
                                       nullptr, is_retired});
        }
      } else {
        kLog.error("{}: failed to build database correction map: {}", run_label, active.error().display());
      }
      // The pairs come from all active terms, whatever the edition, so they do not show that the
      // edition has rows. With 40 pairs and a count of 0 the build still takes the fallback, which
      // adds the embedded terms to the active ones.
      if (edition) count = edition_row_count(**db, *edition);
    } else if (edition) {
      kLog.error("{}: database not initialized while loading corrections", run_label);
    }
  }

  if (edition && count > 0 && !pairs.empty()) {
    auto run = std::make_shared<CorrectionRun>();
    run->listed = pairs.size();
    log_database_corrections(run->listed, *edition, run_label);
    // Loaded after the slot lock has ended, as in `cached_run`.
    const auto index = caches.term_index.load(slot, edition, sources.index);
    run->unsafe = take_unsafe_corrections(pairs);
    log_unsafe_drops(run->unsafe, run_label);
    // Without an index the real-word filter cannot run. The pairs are still returned, but not
    // kept, so the next build tries the index again.
    if (!index) return checked(std::move(pairs));
    run->real_word_dropped = filter_real_word_pairs(pairs, *index, edition, run_label, sources.is_retired);
    run->checked = checked(std::move(pairs));
    // Taken before `run` is moved into the cache, after which it is null.
    const auto kept = run->checked;
    if (key) {
      key->index = index;
      CorrectionRunCache& cache = caches.correction_runs;
      // Key and run change under one lock, so a reader cannot pair a new key with an old run.
      std::lock_guard lock(cache.mutex);
      cache.key = std::move(key);
      cache.run = std::move(run);
    }
    return kept;
  }

  // Stays null without an edition, which makes the real-word filter below skip those pairs.
  std::shared_ptr<const term_snap::TermSnapIndex> index;
  if (!edition) {
    if (pairs.empty()) kLog.warn("{}: dictionary correction map is empty", run_label);
  } else {
    // A count of 0 also stands for a missing connection or a failed count.
    if (count == 0) {
      kLog.error("{}: {} correction path has no database terms; building fallback corrections from embedded terms",
                 run_label, *edition);
    } else {
      kLog.error(
          "{}: database correction map is empty for {} despite {} dictionary terms; building embedded fallback "
          "corrections",
          run_label, *edition, count);
    }
    if (const auto kept = kept_fallback(caches.correction_runs, key, connection, state)) {
      // This number is taken after the filters, while a fresh fallback logs its number before
      // them.
      kLog.warn("{}: using {} fallback corrections for {}", run_label, kept->pairs.size(), *edition);
      return kept;
    }
    FallbackCorrections fallback = fallback_corrections(slot, *edition, run_label, sources);
    pairs = std::move(fallback.pairs);
    index = std::move(fallback.index);
  }

  // Same order as on the database path: unsafe pairs go first, so the real-word filter sees only
  // what is left.
  drop_unsafe_corrections(pairs, run_label);
  if (index) filter_real_word_pairs(pairs, *index, edition, run_label, sources.is_retired);
  auto result = checked(std::move(pairs));
  // The key holds the state from the first read. If the dictionary changed before the fallback
  // read its terms, the key no longer matches and the next build starts afresh. The fallback has
  // its own place in the cache and does not push out a kept database run.
  if (edition && key) {
    std::lock_guard lock(caches.correction_runs.mutex);
    caches.correction_runs.fallback_key = std::move(key);
    caches.correction_runs.fallback = result;
  }
  return result;
}

}  // namespace ferrowhistle::cleanup
