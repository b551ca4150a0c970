/*
 * Decides for each row of a parsed file how it relates to the dictionary. load_import_snapshot
 * reduces the dictionary to three sets of keys, and classify_import_rows then works from those
 * sets alone, without the database. The same snapshot can therefore classify the rows again for
 * another chosen set. Both sides must build their keys the same way, or matches would be missed.
 */
#include "services/vocab_import/import_review.h"

#include <fmt/format.h>

#include <set>
#include <unordered_map>

#include "services/database/list_queries.h"
#include "services/dictionary/dictionary_terms.h"
#include "services/dictionary/edition_terms.h"
#include "util/text_case.h"

namespace ferrowhistle::vocab_import {
namespace {}  // namespace

std::string_view status_text(ImportRowStatus status) {
  switch (status) {
    case ImportRowStatus::New:
      return "new";
    case ImportRowStatus::Existing:
      return "existing";
    case ImportRowStatus::Duplicate:
      return "duplicate";
    case ImportRowStatus::Deleted:
      return "deleted";
  }
  return "new";
}

// Searches through status_text instead of a second table, so the two directions cannot disagree.
// The match is case-sensitive.
std::optional<ImportRowStatus> status_from_text(std::string_view text) {
  for (ImportRowStatus status :
       {ImportRowStatus::New, ImportRowStatus::Existing, ImportRowStatus::Duplicate, ImportRowStatus::Deleted}) {
    if (text == status_text(status)) return status;
  }
  return std::nullopt;
}

std::expected<ImportDictionarySnapshot, std::string> load_import_snapshot(database::Database& db) {
  ImportDictionarySnapshot snapshot;
  auto rows = database::list_dictionary_terms(db);
  if (!rows) return std::unexpected(fmt::format("Failed to read the dictionary: {}", rows.error().display()));
  for (const database::DictionaryTerm& row : *rows) {
    snapshot.pairs.insert(same_term_key(row.term, row.vocab_set));
    // Both key forms are kept because the kind of file is not known here; the classification picks
    // one of them.
    snapshot.triples.insert(same_term_key(row.term, row.vocab_set, row.category));
  }

  auto tombstones = database::list_dictionary_tombstones(db);
  if (!tombstones) {
    return std::unexpected(fmt::format("Failed to read deleted terms: {}", tombstones.error().display()));
  }
  std::unordered_set<std::string> tombstone_ids;
  std::set<std::string> editions;
  for (const database::DeletedPreloadedTerm& tombstone : *tombstones) {
    tombstone_ids.insert(tombstone.id);
    // A learned row's id carries the term itself after the prefix, so its text can be recovered
    // without a lookup.
    if (tombstone.id.starts_with(dictionary::kLearnedIdPrefix)) {
      snapshot.deleted.insert(
          text::lowercase_full(std::string_view(tombstone.id).substr(dictionary::kLearnedIdPrefix.size())));
    }
    if (tombstone.category == "legal" || tombstone.category == "finance" || tombstone.category == "insurance" ||
        tombstone.category == "healthcare") {
      editions.insert(tombstone.category);
    }
  }
  // Other tombstones hold only an id, so the term's text comes from the embedded dictionary of
  // that edition. Collecting the editions in a set first loads each needed one once.
  for (const std::string& edition : editions) {
    auto terms = dictionary::load_preloaded_dictionary(edition);
    if (!terms) return std::unexpected(std::move(terms.error()));
    for (const database::DictionaryTerm& term : *terms) {
      if (tombstone_ids.contains(term.id)) snapshot.deleted.insert(text::lowercase_full(term.term));
    }
  }
  return snapshot;
}

std::vector<ClassifiedRow> classify_import_rows(const std::vector<ImportRow>& rows, std::string_view chosen_set,
                                                const ImportDictionarySnapshot& snapshot, bool by_category) {
  std::vector<ClassifiedRow> classified;
  classified.reserve(rows.size());
  std::unordered_map<std::string, std::size_t> first_of_key;
  first_of_key.reserve(rows.size());
  for (std::size_t id = 0; id < rows.size(); ++id) {
    const ImportRow& row = rows[id];
    // A set named in the row wins over the chosen one, so changing the choice affects only rows
    // without a set.
    const std::string_view set = row.vocab_set ? std::string_view(*row.vocab_set) : chosen_set;
    const std::string key =
        by_category ? same_term_key(row.term, set, row.category.value_or("general")) : same_term_key(row.term, set);

    // try_emplace keeps the earliest index. With the same set and category, rows "stent", "graft",
    // "stent" make row 2 a duplicate whose first_row is 0. This test precedes the dictionary
    // checks, so a repeat of an existing term is reported as a duplicate, not as existing.
    const auto [first, inserted] = first_of_key.try_emplace(key, id);
    if (!inserted) {
      classified.push_back({ImportRowStatus::Duplicate, first->second});
      continue;
    }
    if ((by_category ? snapshot.triples : snapshot.pairs).contains(key)) {
      classified.push_back({ImportRowStatus::Existing, std::nullopt});
    } else if (snapshot.deleted.contains(text::lowercase_full(row.term))) {
      // Deletion is matched on the term alone, whatever its set or category. It is tested after
      // the existing check, so a deleted term that is back under the same key counts as existing.
      classified.push_back({ImportRowStatus::Deleted, std::nullopt});
    } else {
      classified.push_back({ImportRowStatus::New, std::nullopt});
    }
  }
  return classified;
}

}  // namespace ferrowhistle::vocab_import
