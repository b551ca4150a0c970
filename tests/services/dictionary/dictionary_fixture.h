/*
 * Supplies a record builder and a base test class that opens a real database and empties the
 * tables the dictionary tests count. The helpers write rows with plain SQL and so bypass the code
 * under test. Derived classes that override SetUp must call this one first, because the helpers
 * need the opened database.
 */
#pragma once
// A real application database in a temporary folder, held in an AppState as the program holds it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/database/database.h"
#include "services/database/records.h"
#include "services/storage/open_database.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace ferrowhistle::dictionary::testing {

// The category and creation time are fixed, so two rows built from the same arguments compare
// equal as whole records.
inline database::DictionaryTerm row(std::string id, std::string term, std::vector<std::string> alternatives = {},
                                    bool use_in_prompt = true, std::string specialty = "general") {
  database::DictionaryTerm r;
  r.id = std::move(id);
  r.term = std::move(term);
  r.alternatives = std::move(alternatives);
  r.category = "general";
  r.use_in_prompt = use_in_prompt;
  r.specialty = std::move(specialty);
  r.created_at = "2024-01-01T00:00:00+00:00";
  return r;
}

class DatabaseTest : public ::testing::Test {
 protected:
  // A failed assertion here is fatal, so the test body does not run without a database.
  void SetUp() override {
    ASSERT_FALSE(temp_.path().empty());
    const auto opened = storage::LibraryOpener(state_->db).ensure(temp_.path() / "app");
    ASSERT_TRUE(opened.has_value()) << opened.error();
    // Gives every test zero rows to start from. Clearing fw_meta also removes migration markers,
    // so a migration called by a test really runs.
    exec("DELETE FROM dictionary; DELETE FROM vocab_sets; DELETE FROM dictionary_tombstones; DELETE FROM fw_meta;");
  }

  // Needs a database already in the state; the held value is dereferenced with no check.
  database::Database& db() { return **state_->db->lock(); }

  void exec(const std::string& sql) {
    auto ran = db().execute(sql);
    ASSERT_TRUE(ran.has_value()) << sql << ": " << ran.error().display();
  }

  // Fatal assertions cannot be used in a function that returns a value, so a failed query is
  // recorded and -1 comes back, which no count can equal.
  std::int64_t number(const std::string& sql) {
    auto value = database::query_int64(db(), sql);
    EXPECT_TRUE(value.has_value()) << sql;
    return value.value_or(-1);
  }

  std::int64_t version() { return number("SELECT version FROM dictionary_version WHERE id = 1"); }

  // Values are pasted between single quotes, so a text with an apostrophe would end the SQL
  // literal early. The alternatives must be given as JSON text.
  void add(std::string_view id, std::string_view term, std::string_view alternatives = "[]",
           std::string_view category = "general", std::string_view vocab_set = "", int user_modified = 0,
           int use_in_prompt = 1) {
    exec(
        fmt::format("INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, created_at, "
                    "user_modified, vocab_set) "
                    "VALUES ('{}', '{}', '{}', '{}', {}, '2024-01-01T00:00:00+00:00', {}, '{}')",
                    id, term, alternatives, category, use_in_prompt, user_modified, vocab_set));
  }

  void add_set(std::string_view name, bool active) {
    exec(fmt::format("INSERT INTO vocab_sets (name, active, created_at) VALUES ('{}', {}, '2024-01-01T00:00:00+00:00')",
                     name, active ? 1 : 0));
  }

  // Members are destroyed in reverse order, so the state goes before the folder that holds its
  // database file.
  test::TempFolder temp_;
  std::unique_ptr<AppState> state_ = AppState::create();
  ferrowhistle::testing::LogCapture log_;
};

}  // namespace ferrowhistle::dictionary::testing
