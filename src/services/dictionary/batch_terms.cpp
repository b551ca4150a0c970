/*
 * Adds a list of terms as a whole or not at all. The first loop checks and converts every entry
 * without touching the database; the second stores the finished rows inside one transaction.
 */
#include "services/dictionary/batch_terms.h"

#include <fmt/format.h>

#include <vector>

#include "core/log.h"
#include "services/database/database_error.h"
#include "services/database/transaction.h"
#include "services/dictionary/term_input.h"
#include "services/dictionary/term_upsert.h"
#include "util/utf8.h"

namespace ferrowhistle::dictionary {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::dictionary"};

}  // namespace

std::expected<std::int64_t, std::string> batch_add_dictionary_terms(const DatabaseSlot& db_slot,
                                                                    std::span<const BatchTermInput> inputs) {
  std::vector<database::DictionaryTerm> terms;
  terms.reserve(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Messages count entries from 1, so a blank term at index 0 is reported as "Entry 1".
    if (is_blank_term(inputs[i].term)) {
      return std::unexpected(fmt::format("Entry {} has an empty term; nothing was added.", i + 1));
    }
    BatchTermInput input = inputs[i];
    // Cleaning comes before the checks, so the rules judge the alternatives that would be stored
    // rather than the raw input.
    input.alternatives = clean_alternatives(input.alternatives);
    if (auto refused = refuse_term_fields(input.term, input.alternatives, input.category)) {
      return std::unexpected(fmt::format("Entry {}: {} Nothing was added.", i + 1, *refused));
    }
    terms.push_back(batch_term_row(std::move(input)));
  }

  // Locked only after the whole list has passed, so a refused list never holds up other users of
  // the connection.
  auto db = db_slot->lock();
  if (!*db) return std::unexpected(std::string(database::kNotInitialized));
  auto stored = database::in_transaction(**db, [&]() -> database::Result<std::int64_t> {
    auto upsert = TermUpsert::prepare(**db);
    if (!upsert) return std::unexpected(upsert.error());
    for (const database::DictionaryTerm& term : terms) {
      if (auto ran = upsert->run(term); !ran) {
        // The term itself stays out of the log.
        kLog.warn("Failed to insert dictionary term ({} chars): {}", utf8::scalar_count(term.term), ran.error().detail);
        // Returning the error from the callback is what makes in_transaction undo the upserts that
        // ran before this one.
        return std::unexpected(ran.error());
      }
    }
    // Counts entries, not distinct rows: the same term listed twice adds 2.
    return static_cast<std::int64_t>(terms.size());
  });
  if (!stored) return std::unexpected(fmt::format("Failed to batch add terms: {}", stored.error().display()));
  return *stored;
}

}  // namespace ferrowhistle::dictionary
