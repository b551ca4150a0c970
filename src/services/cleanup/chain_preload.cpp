/*
 * Builds the clean-up tables ahead of their first use, either on the calling thread or on a
 * detached one. Tables that need no database come first, then those that depend on the database
 * and the edition. The background form records its future in the caches before the thread starts,
 * and ChainLoadings waits for such futures on destruction. A failure in the background is logged
 * and not passed on to whoever waits.
 */
#include "services/cleanup/chain_preload.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/log.h"
#include "services/cleanup/cleanup_caches.h"
#include "services/cleanup/dictionary_corrections.h"
#include "services/cleanup/edition_corrections.h"
#include "services/cleanup/first_names.h"
#include "services/cleanup/term_set.h"
#include "services/dictionary/edition_dictionary.h"
#include "services/dictionary/retired_corrections.h"
#include "services/recognition_filters/medical_fixes.h"
#include "services/recognition_filters/silence_phrases.h"
#include "services/term_snap/snap_lexicon.h"
#include "services/term_snap/term_snap_index.h"
#include "services/vocabulary/word_tests.h"
#include "util/text_case.h"

namespace ferrowhistle::cleanup {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::cleanup"};
constexpr std::string_view kPreloadRunLabel = "preload_chain_tables";

// The results are thrown away: each call is made so that the table behind it gets built, and the
// arguments only serve to make the call.
void load_process_tables(const CleanupCaches& caches) {
  const vocabulary::WordLists& lists = vocabulary::embedded_word_lists();
  (void)lists.drug_names();
  (void)lists.drug_names_by_length();
  (void)caches.preloaded_terms.words();
  (void)lists.specialty_term_words();
  (void)term_snap::word_phonetic_index();
  (void)is_first_name("");
  (void)dictionary::is_retired_pair("", "");
  (void)dictionary::retired_alternatives_of("");
  (void)recognition_filters::silence_phrases();
  (void)recognition_filters::medical_repeat_fixes();
  (void)text::lowercase_full("A");
}

void load_database_tables(CleanupCaches& caches, const DatabaseSlot& database,
                          const std::optional<std::string>& edition) {
  // Without an edition there are no edition terms to seed and no alternatives to load. A failed
  // seeding is logged and the remaining tables are still built.
  if (edition) {
    // A first start has not seeded the edition's terms yet; the tables are built on them.
    if (auto seeded = dictionary::ensure_edition_dictionary(database, *edition, kPreloadRunLabel, ""); !seeded) {
      kLog.warn("{}: the {} terms could not be checked: {}", kPreloadRunLabel, *edition, seeded.error());
    }
    (void)caches.alternatives.of(*edition, "");
  }
  (void)caches.term_set.load(database);
  (void)build_dictionary_corrections(caches, database, edition, kPreloadRunLabel, caches.correction_sources());
  // The phonetic entries are derived from the index, so they are built only when the load returned
  // one.
  if (const auto index = caches.term_index.load(database, edition, caches.index_sources())) {
    (void)term_snap::term_phonetic_entries(*index);
  }
}

}  // namespace

// The detached thread works through a reference to the caches, so teardown blocks here until every
// recorded loading has ended.
ChainLoadings::~ChainLoadings() {
  std::lock_guard lock(mutex_);
  for (const auto& loading : loadings_) loading.wait();
}

// Futures are never taken out again; waiting on a finished one returns at once.
void ChainLoadings::add(std::shared_future<void> loading) {
  std::lock_guard lock(mutex_);
  loadings_.push_back(std::move(loading));
}

// Exceptions go through to the caller, and the elapsed time is logged only when both steps have
// finished.
void load_chain_tables(CleanupCaches& caches, const DatabaseSlot& database, const std::optional<std::string>& edition) {
  const auto started = std::chrono::steady_clock::now();
  load_process_tables(caches);
  load_database_tables(caches, database, edition);
  kLog.info("Clean-up tables loaded in {}ms",
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
}

std::shared_future<void> preload_chain_tables(CleanupCaches& caches, DatabaseSlot database,
                                              std::optional<std::string> edition) {
  std::promise<void> done;
  std::shared_future<void> ready = done.get_future().share();
  // Recorded before the thread exists, so a teardown that follows cannot miss a loading already
  // running.
  caches.loadings.add(ready);
  // The thread owns its database slot and edition, but only refers to the caches. The lambda is
  // mutable because setting the promise changes it.
  std::thread([&caches, database = std::move(database), edition = std::move(edition),
               done = std::move(done)]() mutable {
    try {
      load_chain_tables(caches, database, edition);
    } catch (const std::exception& error) {
      // The chain then builds what is missing on first use, as it always could.
      kLog.error("Loading the clean-up tables failed: {}", error.what());
    }
    // Reached after success and after a caught exception alike, so a ready future means the
    // attempt has ended, not that it succeeded. It must stay last: once it is set, a waiting
    // teardown may go on and the caches may disappear.
    done.set_value();
  }).detach();
  return ready;
}

}  // namespace ferrowhistle::cleanup
