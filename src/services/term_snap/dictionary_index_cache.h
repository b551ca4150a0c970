#pragma once
// The term index of the active dictionary, kept for as long as the
// dictionary, the edition and the chosen healthcare specialty stay the same.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "services/app_state/app_state.h"
#include "services/dictionary/dictionary_state.h"
#include "services/term_snap/dictionary_index.h"

namespace ferrowhistle::term_snap {

class TermIndexCache {
 public:
  TermIndexCache() = default;
  TermIndexCache(const TermIndexCache&) = delete;
  TermIndexCache& operator=(const TermIndexCache&) = delete;

  // The shared index of the active dictionary for the edition; none without an edition, without a
  // connection, or when the dictionary cannot be read. Callers between two dictionary changes get
  // the same index (and so share its memo).
  std::shared_ptr<const TermSnapIndex> load(const DatabaseSlot& slot, std::optional<std::string_view> edition,
                                            const TermIndexSources& sources);

 private:
  struct Key {
    std::string edition;
    const void* slot = nullptr;
    std::string specialty;
    dictionary::DictionarySnapshot dictionary;

    bool matches(const Key& other, const std::shared_ptr<database::Database>& connection,
                 const dictionary::DictionaryState& state) const {
      return edition == other.edition && slot == other.slot && specialty == other.specialty &&
             dictionary.matches(connection, state);
    }
  };

  // Held through a whole load: a take that arrives while the start-up loading builds the index
  // waits for that index instead of building its own.
  std::mutex loading_;
  std::mutex mutex_;
  std::optional<Key> key_;
  std::shared_ptr<const TermSnapIndex> index_;
};

}  // namespace ferrowhistle::term_snap
