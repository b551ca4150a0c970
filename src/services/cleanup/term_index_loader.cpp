/*
 * Reads dictionary rows from the database and turns them into a word set or a term index.
 * load_term_snap_index keeps a single index for the whole process, keyed by edition, slot,
 * specialty and the three numbers of the dictionary state. Rows are read under the slot's lock and
 * the index is built after its release. A failed dictionary read gives null or an empty set and
 * leaves the cached entry as it was. The cache mutex is taken inside the slot's lock or alone, and
 * the slot's lock is not taken while it is held.
 */
#include "services/cleanup/term_index_loader.h"

#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/log.h"
#include "services/database/list_queries.h"
#include "services/database/meta.h"
#include "services/vocabulary/ascii_words.h"

namespace ferrowhistle::cleanup {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::cleanup"};

using database::Database;
using database::DictionaryTerm;

struct CacheKey {
  std::string edition;
  // Only the address is compared, so two live slots do not share an entry even when their
  // dictionaries have equal numbers.
  const DatabaseSlot* slot = nullptr;
  // Stays empty for editions other than healthcare, and also when the stored value is absent or
  // cannot be read.
  std::string specialty;
  DictionaryState state;
  friend bool operator==(const CacheKey&, const CacheKey&) = default;
};

struct TermIndexCache {
  std::mutex mutex;
  // Empty until the first index is stored; an empty optional equals no key, so the first lookup
  // misses.
  std::optional<CacheKey> key;
  std::shared_ptr<const term_snap::TermSnapIndex> index;
};

TermIndexCache& term_snap_index_cache() {
  static TermIndexCache cache;
  return cache;
}

// Keeps the rows of no vocabulary set or of an active set.
database::Result<std::vector<DictionaryTerm>> keep_active_sets(Database& db,
                                                               std::vector<DictionaryTerm> terms) {
  auto sets = database::query_vocab_sets(db);
  if (!sets) return std::unexpected(sets.error());
  std::unordered_set<std::string> active;
  for (const auto& set : *sets) {
    if (set.active) active.insert(set.name);
  }
  // A term naming a set that the query did not return counts as inactive and is dropped too.
  std::erase_if(terms, [&](const DictionaryTerm& term) {
    return !term.vocab_set.empty() && !active.contains(term.vocab_set);
  });
  return terms;
}

}  // namespace

// Takes the highest version, the row count and the highest rowid in one statement, so the three
// numbers describe the same moment. MAX over an empty table is NULL, which COALESCE turns into 0:
// empty tables give {0, 0, 0}.
database::Result<DictionaryState> read_dictionary_state(Database& db) {
  auto statement = db.prepare(
      "SELECT (SELECT COALESCE(MAX(version), 0) FROM dictionary_version), "
      "(SELECT COUNT(*) FROM dictionary), (SELECT COALESCE(MAX(rowid), 0) FROM dictionary)");
  if (!statement) return std::unexpected(statement.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  DictionaryState state;
  if (!*row) return state;
  auto version = statement->int64(0);
  if (!version) return std::unexpected(version.error());
  auto count = statement->int64(1);
  if (!count) return std::unexpected(count.error());
  auto rowid = statement->int64(2);
  if (!rowid) return std::unexpected(rowid.error());
  return DictionaryState{*version, *count, *rowid};
}

database::Result<std::vector<DictionaryTerm>> load_active_dictionary_terms(Database& db) {
  auto terms = database::list_dictionary_terms(db);
  if (!terms) return terms;
  return keep_active_sets(db, std::move(*terms));
}

vocabulary::WordSet load_dictionary_term_set(DatabaseSlot& slot) {
  std::vector<DictionaryTerm> terms;
  {
    auto db = slot.lock();
    if (!*db) return {};
    auto own = database::list_user_dictionary_terms(**db);
    // A failure of the list query or of this filter ends in the same check below.
    if (own) own = keep_active_sets(**db, std::move(*own));
    if (!own) return {};
    terms = std::move(*own);
  }
  return build_dictionary_term_set(terms);
}

std::shared_ptr<const term_snap::TermSnapIndex> load_term_snap_index(
    DatabaseSlot& slot, std::optional<std::string_view> edition, const TermIndexSources& sources) {
  if (!edition) return nullptr;
  CacheKey key{std::string(*edition), &slot, {}, {}};
  std::vector<DictionaryTerm> terms;
  {
    auto db = slot.lock();
    if (!*db) return nullptr;
    auto state = read_dictionary_state(**db);
    if (!state) {
      kLog.warn("Term index: dictionary state unreadable: {}", state.error().display());
      return nullptr;
    }
    key.state = *state;
    if (vocabulary::equals_ignoring_ascii_case(*edition, "healthcare")) {
      auto specialty = database::get_meta_value(**db, "healthcare_specialty");
      if (specialty && *specialty) key.specialty = std::move(**specialty);
    }
    {
      // A hit costs the state query, and for healthcare the specialty lookup, but no dictionary
      // rows are read.
      auto& cache = term_snap_index_cache();
      std::lock_guard lock(cache.mutex);
      if (cache.key == key) return cache.index;
    }
    auto active = load_active_dictionary_terms(**db);
    if (!active) {
      kLog.warn("Term index: dictionary rows unreadable: {}", active.error().display());
      return nullptr;
    }
    terms = std::move(*active);
  }

  // Built with neither lock held, so a long build does not block the connection. The key's strings
  // are used here, so the key may be moved only afterwards.
  std::shared_ptr<const term_snap::TermSnapIndex> index =
      make_term_snap_index(terms, key.edition, key.specialty, sources);
  auto& cache = term_snap_index_cache();
  std::lock_guard lock(cache.mutex);
  // Key and index change under one lock, so a lookup cannot pair the new key with the old index.
  // Holders of the earlier index keep it alive through their own pointer.
  cache.key = std::move(key);
  cache.index = index;
  return index;
}

}  // namespace ferrowhistle::cleanup
