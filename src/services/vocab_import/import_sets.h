#pragma once
// The vocabulary sets that terms stored in bulk name, found and made by one rule for every bulk
// path (word lists, the program's own export, the dictionary import command, document terms,
// backups): the name passes the set-name rules, matches a stored set ignoring ASCII letter case
// (as the sets' own commands match them), and a set that does not exist yet is made switched on.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/database/database.h"

namespace ferrowhistle::vocab_import {

// A set name as the sets table compares names (COLLATE NOCASE folds ASCII letters only): "Équipe"
// and "équipe" are two sets.
std::string set_name_key(std::string_view name);

class ImportSets {
 public:
  // Reads the stored sets and prepares the insert; the caller holds the database lock.
  static database::Result<ImportSets> load(database::Database& db);

  // The stored name of the set a term names: "" for a blank name, the stored spelling of a match,
  // or the new set's name; none when the set-name rules refuse the name.
  database::Result<std::optional<std::string>> resolve(std::string_view name);

  // Names of the sets made by this load, in the order they were made.
  const std::vector<std::string>& created() const { return created_; }
  // A set made here changes which terms are active without a row of its own changing: the
  // dictionary version moves when any was made.
  database::Status mark_created(database::Database& db) const;

 private:
  explicit ImportSets(database::Statement create) : create_(std::move(create)) {}

  database::Statement create_;
  std::unordered_map<std::string, std::string> stored_;  // ASCII lower-cased name -> stored name
  std::vector<std::string> created_;
};

}  // namespace ferrowhistle::vocab_import
