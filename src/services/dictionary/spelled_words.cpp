/*
 * Filters the given words by the spelling rule and by the keys of the terms already stored, then
 * inserts the survivors in one transaction. The database lock is held from the listing to the last
 * insert, so nobody else using the slot can add the same term in between.
 */
#include "services/dictionary/spelled_words.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "services/database/database_error.h"
#include "services/database/list_queries.h"
#include "services/database/transaction.h"
#include "services/dictionary/dictionary_terms.h"
#include "services/dictionary/term_key.h"
#include "util/trim.h"
#include "util/unicode_class.h"

namespace ferrowhistle::dictionary {
namespace {

bool is_spelled_word(std::string_view word) {
  // Only ASCII letters qualify, so characters and bytes are the same count.
  return word.size() >= kMinSpelledWordChars && word.size() <= kMaxSpelledWordChars &&
         std::ranges::all_of(word, [](char c) { return text::is_ascii_letter(c); });
}

}  // namespace

std::expected<std::vector<database::DictionaryTerm>, std::string> add_spelled_words_to_dictionary(
    const DatabaseSlot& database_slot, std::span<const std::string> words) {
  auto db = database_slot->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  auto rows = database::list_dictionary_terms(**db);
  if (!rows) return std::unexpected(fmt::format("Could not read the dictionary: {}", rows.error().display()));
  std::unordered_set<std::string> known;
  known.reserve(rows->size());
  for (const database::DictionaryTerm& row : *rows) known.insert(term_key(row.term));

  std::vector<database::DictionaryTerm> added;
  // The limit counts words examined, not words added: with 25 words whose first 20 are already
  // known, nothing is added. The min is needed because first() must not be asked for more elements
  // than the span has.
  for (const std::string& word : words.first(std::min(words.size(), kMaxSpelledWordsExamined))) {
    const std::string_view trimmed = text::trim_white_space(word);
    if (!is_spelled_word(trimmed)) continue;
    // One insert both tests and records the key, so a word given twice in a call, even in
    // different letter case, is added once, in its first spelling.
    if (!known.insert(term_key(trimmed)).second) continue;
    added.push_back(new_dictionary_term(std::string(trimmed), {}, "general", true));
  }
  if (added.empty()) return added;

  // All of the call's words or none, so the page never reports a failure while some were stored.
  std::string_view failed_word;
  auto stored = database::in_transaction(**db, [&]() -> database::Status {
    for (const database::DictionaryTerm& term : added) {
      if (auto inserted = insert_dictionary_term(**db, term); !inserted) {
        // The view points into added, which does not change while it is in use. It stays empty
        // when the transaction itself fails rather than an insert, and that selects the message
        // without a word below.
        failed_word = term.term;
        return inserted;
      }
    }
    return {};
  });
  if (!stored) {
    if (failed_word.empty()) {
      return std::unexpected(
          fmt::format("Could not add the spelled words to the dictionary: {}", stored.error().display()));
    }
    return std::unexpected(
        fmt::format("Could not add {} to the dictionary: {}", failed_word, stored.error().display()));
  }
  return added;
}

}  // namespace ferrowhistle::dictionary
