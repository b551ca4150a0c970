/*
 * Merges candidate terms into the stored dictionary, adding new rows or extending the alternatives
 * of rows already there. The stored rows are first loaded into a map keyed by term, set and
 * category; each candidate is then cleaned, checked, given its set and looked up in it. The map is
 * updated along with the database, so that later candidates see what earlier ones did. All writes
 * share one transaction, and a database error ends the run.
 */
#include "services/vocab_import/term_merge.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/database/list_queries.h"
#include "services/database/transaction.h"
#include "services/dictionary/dictionary_terms.h"
#include "services/dictionary/stable_ids.h"
#include "services/dictionary/term_input.h"
#include "services/vocab_import/dictionary_row_insert.h"
#include "services/vocab_import/import_sets.h"
#include "services/vocab_import/term_key.h"
#include "util/text_case.h"
#include "util/trim.h"

namespace ferrowhistle::vocab_import {
namespace {

using database::Database;
using database::DictionaryTerm;
using database::Result;
using database::Status;

struct StoredRow {
  std::string id;
  std::vector<std::string> alternatives;
};

// The merge's prepared statements and lookups, alive for one call.
class Merge {
 public:
  explicit Merge(Database& db) : db_(db) {}

  Status load() {
    auto rows = database::list_dictionary_terms(db_);
    if (!rows) return std::unexpected(rows.error());
    for (DictionaryTerm& row : *rows) {
      // Where stored rows share a key, the first one listed stays in the map and takes the merges.
      rows_.try_emplace(same_term_key(row.term, row.vocab_set, row.category),
                        StoredRow{std::move(row.id), std::move(row.alternatives)});
    }
    return {};
  }

  Result<TermMergeCounts> run(std::span<const DictionaryTerm> candidates) {
    auto sets = ImportSets::load(db_);
    if (!sets) return std::unexpected(sets.error());
    auto add_alternatives = db_.prepare("UPDATE dictionary SET alternatives = ?2, user_modified = 1 WHERE id = ?1");
    if (!add_alternatives) return std::unexpected(add_alternatives.error());
    auto insert = prepare_dictionary_insert(db_);
    if (!insert) return std::unexpected(insert.error());

    TermMergeCounts counts;
    for (const DictionaryTerm& candidate : candidates) {
      const std::string_view term = text::trim_white_space(candidate.term);
      std::vector<std::string> alternatives = dictionary::clean_alternatives(candidate.alternatives);
      // Checked before the set is resolved, so that a refused term does not leave a new set
      // behind. The cleaned alternatives are the ones judged, not those sent.
      if (dictionary::refuse_term_fields(term, alternatives, candidate.category)) {
        ++counts.invalid;
        continue;
      }
      // Preloaded terms never go into a set.
      auto set = dictionary::preloaded_edition_of(candidate.id) ? std::optional<std::string>(std::string())
                                                                : sets->resolve(candidate.vocab_set);
      // Two layers: an error here is a database failure and ends the merge, while an empty
      // optional inside is a refused set name and costs this candidate alone.
      if (!set) return std::unexpected(set.error());
      if (!*set) {
        ++counts.invalid;
        continue;
      }
      const std::string key = same_term_key(term, **set, candidate.category);
      if (auto found = rows_.find(key); found != rows_.end()) {
        auto outcome = merge_alternatives(found->second, alternatives, *add_alternatives);
        if (!outcome) return std::unexpected(outcome.error());
        ++(*outcome ? counts.merged : counts.unchanged);
        continue;
      }
      auto stored = insert_new_term(*insert, candidate, std::string(term), std::move(alternatives), std::move(**set));
      if (!stored) return std::unexpected(stored.error());
      // With this entry, a new "IV" followed by "iv" in the same set and category makes one row:
      // the second counts as merged or unchanged.
      rows_.emplace(key, StoredRow{std::move(stored->id), std::move(stored->alternatives)});
      ++counts.added;
    }
    // Runs inside the transaction, so that the dictionary version moves together with the sets
    // that call for it.
    if (auto marked = sets->mark_created(db_); !marked) return std::unexpected(marked.error());
    return counts;
  }

 private:
  // True when the row gained at least one alternative.
  Result<bool> merge_alternatives(StoredRow& row, const std::vector<std::string>& alternatives,
                                  database::Statement& update) {
    bool appended = false;
    for (const std::string& alternative : alternatives) {
      // At the limit the remaining alternatives are dropped without an error; if none was added
      // before, the row counts as unchanged.
      if (row.alternatives.size() >= dictionary::kMaxAlternatives) break;
      // Compared with the growing list, so repeats within the candidate are caught too: a row with
      // "eye vee" given "Eye Vee", "ivy" and "IVY" gains "ivy" alone.
      const bool present = std::ranges::any_of(
          row.alternatives, [&](const std::string& existing) { return text::ascii_iequals(existing, alternative); });
      if (present) continue;
      row.alternatives.push_back(alternative);
      appended = true;
    }
    if (!appended) return false;
    // One prepared update serves every merged row, so it is reset before new values are bound.
    update.reset();
    if (auto bound = update.bind_text(1, row.id); !bound) return std::unexpected(bound.error());
    if (auto bound = update.bind_text(2, dictionary::alternatives_json_text(row.alternatives)); !bound) {
      return std::unexpected(bound.error());
    }
    if (auto ran = update.run(); !ran) return std::unexpected(ran.error());
    return true;
  }

  Database& db_;
  std::unordered_map<std::string, StoredRow> rows_;
};

}  // namespace

Result<TermMergeCounts> merge_terms_into_dictionary(Database& db, std::span<const DictionaryTerm> candidates) {
  Merge merge(db);
  // Loading only reads, so it stays outside the transaction; the lock the caller holds covers the
  // time in between.
  if (auto loaded = merge.load(); !loaded) return std::unexpected(loaded.error());
  return database::in_transaction(db, [&] { return merge.run(candidates); });
}

nlohmann::ordered_json term_merge_counts_json(const TermMergeCounts& counts) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["added"] = counts.added;
  json["merged"] = counts.merged;
  json["unchanged"] = counts.unchanged;
  json["invalid"] = counts.invalid;
  return json;
}

}  // namespace ferrowhistle::vocab_import
