/*
 * Splits dictionary terms into lowercase words and keeps the last set for as long as the
 * connection and the dictionary state match. TermSetCache::load checks the state and copies the
 * terms under the slot's lock, then builds the set after releasing it. Key and set are stored
 * together under the cache's own mutex, so a matching key vouches for the set beside it.
 */
#include "services/cleanup/term_set.h"

#include <optional>
#include <vector>

#include "services/database/database.h"
#include "services/dictionary/dictionary_state.h"
#include "services/whisper/prompt_term_queries.h"
#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

using database::DictionaryTerm;
using TermSet = std::shared_ptr<const vocabulary::WordSet>;

// One shared empty set serves the results without a connection or after a read error.
TermSet empty_set() {
  static const TermSet empty = std::make_shared<const vocabulary::WordSet>();
  return empty;
}

}  // namespace

vocabulary::WordSet build_dictionary_term_set(std::span<const DictionaryTerm> terms) {
  vocabulary::WordSet set;
  for (const DictionaryTerm& term : terms) {
    const std::string_view text = term.term;
    std::size_t pos = 0;
    while (pos < text.size()) {
      const utf8::CharAt c = utf8::char_at(text, pos);
      // An apostrophe can start a word as well as continue it. "Crohn's-like" gives "crohn's" and
      // "like", because the hyphen separates.
      if (!text::is_alphanumeric(c.ch) && c.ch != U'\'') {
        pos = c.end();
        continue;
      }
      const std::size_t start = pos;
      // The character at pos has already passed the same test, so this moves on by at least one
      // character and the loop ends.
      pos = utf8::skip_forward(text, pos, [](char32_t ch) { return text::is_alphanumeric(ch) || ch == U'\''; });
      set.insert(text::lowercase_full(text.substr(start, pos - start)));
    }
  }
  return set;
}

std::shared_ptr<const vocabulary::WordSet> TermSetCache::load(const DatabaseSlot& slot) {
  std::optional<dictionary::DictionarySnapshot> key;
  std::vector<DictionaryTerm> terms;
  {
    auto db = slot->lock();
    if (!*db) return empty_set();
    // Without a readable state the set is read afresh and not kept.
    if (auto state = dictionary::read_dictionary_state(**db)) {
      key.emplace(*db, *state);
      std::lock_guard lock(mutex_);
      if (key_ && key_->matches(*db, *state)) return set_;
    }
    auto own = whisper::load_prompt_terms(**db);
    if (!own) return empty_set();
    terms = std::move(*own);
  }
  TermSet set = std::make_shared<const vocabulary::WordSet>(build_dictionary_term_set(terms));
  if (key) {
    std::lock_guard lock(mutex_);
    key_ = key;
    set_ = set;
  }
  return set;
}

}  // namespace ferrowhistle::cleanup
