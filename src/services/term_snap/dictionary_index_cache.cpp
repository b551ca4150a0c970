/*
 * Hands out the stored index while edition, slot, specialty and dictionary state still match, and
 * otherwise reads the active rows and builds a new one. The slot is locked for the reading but
 * free during the build. Locks are taken in the order loading_, slot, mutex_.
 */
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

using database::DictionaryTerm;

}  // namespace

std::shared_ptr<const TermSnapIndex> TermIndexCache::load(const DatabaseSlot& slot,
                                                          std::optional<std::string_view> edition,
                                                          const TermIndexSources& sources) {
  if (!edition) return nullptr;
  const std::lock_guard loading(loading_);
  std::optional<Key> key;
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
      // A missing or unreadable value leaves the specialty empty, and the index is then built
      // without preferred words.
      auto stored = database::get_meta_value(**db, "healthcare_specialty");
      if (stored && *stored) specialty = std::move(**stored);
    }
    // State and rows are read under one hold of the slot, so commands that take this connection
    // from it cannot change the rows between the two.
    key.emplace(
        Key{std::string(*edition), slot.get(), std::move(specialty), dictionary::DictionarySnapshot(*db, *state)});
    {
      std::lock_guard lock(mutex_);
      if (key_ && key_->matches(*key, *db, *state)) return index_;
    }
    auto active = dictionary::load_active_dictionary_terms(**db);
    if (!active) {
      kLog.warn("Term index: dictionary rows unreadable: {}", active.error().display());
      return nullptr;
    }
    terms = std::move(*active);
  }

  std::shared_ptr<const TermSnapIndex> index = make_term_snap_index(terms, key->edition, key->specialty, sources);
  std::lock_guard lock(mutex_);
  // Key and index change together; a failed read above returns earlier and leaves the previous
  // pair in place.
  key_ = std::move(key);
  index_ = index;
  return index;
}

}  // namespace ferrowhistle::term_snap
