#include "services/vocab_import/import_insert.h"

#include <unordered_map>
#include <unordered_set>

#include "services/database/list_queries.h"
#include "services/database/transaction.h"
#include "services/dictionary/dictionary_state.h"
#include "services/dictionary/dictionary_terms.h"
#include "services/dictionary/term_input.h"
#include "services/dictionary/vocab_sets.h"
#include "services/vocab_import/dictionary_row_insert.h"
#include "util/text_case.h"
#include "util/time_text.h"
#include "util/trim.h"
#include "util/words.h"

namespace ferrowhistle::vocab_import {
namespace {

using database::Database;
using database::DictionaryTerm;
using database::Result;
using database::Status;

std::string normalise_white_space(std::string_view text) { return text::join_words(text::split_words(text)); }

std::string pair_key(std::string_view term, std::string_view set) {
  std::string key = text::lowercase_full(term);
  key += '\xff';
  key += text::lowercase_full(set);
  return key;
}

class Insert {
 public:
  explicit Insert(Database& db) : db_(db) {}

  Status load() {
    auto rows = database::list_dictionary_terms(db_);
    if (!rows) return std::unexpected(rows.error());
    for (const DictionaryTerm& row : *rows) pairs_.insert(pair_key(normalise_white_space(row.term), row.vocab_set));
    auto sets = database::query_vocab_sets(db_);
    if (!sets) return std::unexpected(sets.error());
    for (const database::VocabSet& set : *sets) sets_.try_emplace(text::lowercase_full(set.name), set.name);
    return {};
  }

  Result<InsertOutcome> run(std::span<const DictionaryTerm> candidates) {
    auto create_set = db_.prepare("INSERT OR IGNORE INTO vocab_sets (name, active, created_at) VALUES (?1, 1, ?2)");
    if (!create_set) return std::unexpected(create_set.error());
    auto insert = db_.prepare(
        "INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, specialty, created_at, "
        "user_modified, vocab_set)\n                     VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, ?8)");
    if (!insert) return std::unexpected(insert.error());

    InsertOutcome outcome;
    for (const DictionaryTerm& candidate : candidates) {
      const std::string term = normalise_white_space(candidate.term);
      if (term.empty()) {
        ++outcome.invalid;
        continue;
      }
      std::string set;
      if (!text::trim_white_space(candidate.vocab_set).empty()) {
        auto name = dictionary::validate_vocab_set_name(candidate.vocab_set);
        if (!name) {
          ++outcome.invalid;
          continue;
        }
        auto stored = stored_set_name(*name, *create_set, outcome);
        if (!stored) return std::unexpected(stored.error());
        set = std::move(*stored);
      }
      if (!pairs_.insert(pair_key(term, set)).second) {
        ++outcome.already;
        continue;
      }
      DictionaryTerm row = dictionary::new_dictionary_term(term, dictionary::clean_alternatives(candidate.alternatives),
                                                           candidate.category, candidate.use_in_prompt);
      row.specialty = candidate.specialty;
      row.vocab_set = std::move(set);
      if (auto stored = run_dictionary_insert(*insert, row); !stored) return std::unexpected(stored.error());
      ++outcome.added;
    }
    // A created set changes which terms are active without a row of its own changing.
    if (!outcome.sets_created.empty()) {
      if (auto bumped = dictionary::bump_dictionary_version(db_); !bumped) return std::unexpected(bumped.error());
    }
    return outcome;
  }

 private:
  Result<std::string> stored_set_name(const std::string& name, database::Statement& create_set,
                                      InsertOutcome& outcome) {
    const std::string lowered = text::lowercase_full(name);
    if (auto known = sets_.find(lowered); known != sets_.end()) return known->second;
    create_set.reset();
    if (auto bound = create_set.bind_text(1, name); !bound) return std::unexpected(bound.error());
    if (auto bound = create_set.bind_text(2, time_text::now_rfc3339_utc()); !bound) {
      return std::unexpected(bound.error());
    }
    if (auto ran = create_set.run(); !ran) return std::unexpected(ran.error());
    outcome.sets_created.push_back(name);
    sets_.emplace(lowered, name);
    return name;
  }

  Database& db_;
  std::unordered_set<std::string> pairs_;
  std::unordered_map<std::string, std::string> sets_;  // lower-cased name -> stored name
};

}  // namespace

Result<InsertOutcome> insert_import_rows(Database& db, std::span<const DictionaryTerm> candidates) {
  Insert insert(db);
  if (auto loaded = insert.load(); !loaded) return std::unexpected(loaded.error());
  return database::in_transaction(db, [&] { return insert.run(candidates); });
}

}  // namespace ferrowhistle::vocab_import
