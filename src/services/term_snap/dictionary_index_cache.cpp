#include "services/term_snap/dictionary_index_cache.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "services/database/meta.h"
#include "services/dictionary/dictionary_state.h"
#include "util/text_case.h"

namespace ferrowhistle::term_snap {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::term_snap"};

using database::Database;
using database::DictionaryTerm;

struct CacheKey {
  std::string edition;
  const void* slot = nullptr;
  std::string specialty;
  dictionary::DictionarySnapshot dictionary;

  bool matches(const CacheKey& other, const std::shared_ptr<Database>& connection,
               const dictionary::DictionaryState& state) const {
    return edition == other.edition && slot == other.slot && specialty == other.specialty &&
           dictionary.matches(connection, state);
  }
};

struct TermIndexCache {
  // Held through a whole load: a take that arrives while the start-up loading builds the index
  // waits for that index instead of building its own.
  std::mutex loading;
  std::mutex mutex;
  std::optional<CacheKey> key;
  std::shared_ptr<const TermSnapIndex> index;
};

TermIndexCache& term_snap_index_cache() {
  static TermIndexCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<const TermSnapIndex> load_term_snap_index(const DatabaseSlot& slot,
                                                          std::optional<std::string_view> edition,
                                                          const TermIndexSources& sources) {
  if (!edition) return nullptr;
  const std::lock_guard loading(term_snap_index_cache().loading);
  std::optional<CacheKey> key;
  std::vector<DictionaryTerm> terms;
  {
    auto db = slot->lock();
    if (!*db) return nullptr;
    auto state = dictionary::read_dictionary_state(**db);
    if (!state) {
      kLog.warn("Term index: dictionary state unreadable: {}", state.error().display());
      return nullptr;
    }
    std::string specialty;
    if (text::ascii_iequals(*edition, "healthcare")) {
      auto stored = database::get_meta_value(**db, "healthcare_specialty");
      if (stored && *stored) specialty = std::move(**stored);
    }
    key.emplace(std::string(*edition), slot.get(), std::move(specialty), dictionary::DictionarySnapshot(*db, *state));
    {
      auto& cache = term_snap_index_cache();
      std::lock_guard lock(cache.mutex);
      if (cache.key && cache.key->matches(*key, *db, *state)) return cache.index;
    }
    auto active = dictionary::load_active_dictionary_terms(**db);
    if (!active) {
      kLog.warn("Term index: dictionary rows unreadable: {}", active.error().display());
      return nullptr;
    }
    terms = std::move(*active);
  }

  std::shared_ptr<const TermSnapIndex> index = make_term_snap_index(terms, key->edition, key->specialty, sources);
  auto& cache = term_snap_index_cache();
  std::lock_guard lock(cache.mutex);
  cache.key = std::move(key);
  cache.index = index;
  return index;
}

}  // namespace ferrowhistle::term_snap
