/*
 * Gives each test its own database and its own caches, so nothing kept by one test reaches the
 * next. SetUp opens the file and puts the connection in slot_, which the code under test and the
 * helpers share. Tests build a row with term_row, adjust its fields and then store it with add, or
 * run plain SQL through exec.
 */
#pragma once
// A real database file in a temporary folder behind a database slot, with helpers that write
// dictionary rows as the dictionary commands store them.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/cleanup/cleanup_caches.h"
#include "services/database/records.h"
#include "services/dictionary/correction_pairs.h"
#include "services/dictionary/edition_terms.h"
#include "services/storage/open_database.h"
#include "support/temp_folder.h"
#include "util/json_text.h"

namespace ferrowhistle::dictionary {
// Placed in the namespace of CorrectionPair because the test library finds it by
// argument-dependent lookup.
inline void PrintTo(const CorrectionPair& pair, std::ostream* os) {
  *os << '"' << pair.alternative << "\" -> \"" << pair.term << '"';
}
}  // namespace ferrowhistle::dictionary

namespace ferrowhistle::cleanup::testing {

// The user_modified, use_in_prompt and vocab_set fields keep the record's defaults; a test that
// needs other values sets them before calling add.
inline database::DictionaryTerm term_row(std::string id, std::string term, std::vector<std::string> alternatives,
                                         std::string category = "general") {
  database::DictionaryTerm row;
  row.id = std::move(id);
  row.term = std::move(term);
  row.alternatives = std::move(alternatives);
  row.category = std::move(category);
  row.specialty = "general";
  row.created_at = "2024-01-01T00:00:00+00:00";
  return row;
}

class DictionaryDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path would make the name below relative and put the database in the working
    // directory.
    ASSERT_FALSE(folder_.path().empty());
    auto db = storage::open_database(folder_.path() / "ferrowhistle.db");
    ASSERT_TRUE(db) << db.error().display();
    slot_ = std::make_shared<DatabaseSlot::element_type>(std::move(*db));
  }
  void TearDown() override { slot_.reset(); }

  // Needs a slot that holds a connection. A failed assertion returns from this helper only, so the
  // calling test goes on and is marked as failed.
  void exec(const std::string& sql) {
    auto db = slot_->lock();
    auto status = (*db)->execute(sql);
    ASSERT_TRUE(status) << sql << ": " << status.error().display();
  }

  void add(const database::DictionaryTerm& row) {
    auto db = slot_->lock();
    auto statement = (*db)->prepare(
        "INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, specialty, created_at, "
        "user_modified, vocab_set) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    ASSERT_TRUE(statement) << statement.error().display();
    // The positions follow the column list of the statement. Alternatives are stored as JSON text,
    // such as ["seizer"], and the flags as 1 or 0.
    const database::Status bound[] = {
        statement->bind_text(1, row.id),
        statement->bind_text(2, row.term),
        statement->bind_text(3, json_text::dump(nlohmann::ordered_json(row.alternatives))),
        statement->bind_text(4, row.category),
        statement->bind_int64(5, row.use_in_prompt ? 1 : 0),
        statement->bind_text(6, row.specialty),
        statement->bind_text(7, row.created_at),
        statement->bind_int64(8, row.user_modified ? 1 : 0),
        statement->bind_text(9, row.vocab_set),
    };
    for (const auto& step : bound) ASSERT_TRUE(step) << step.error().display();
    auto ran = statement->run();
    ASSERT_TRUE(ran) << ran.error().display();
  }
  void add_all(const std::vector<database::DictionaryTerm>& rows) {
    // A row that fails does not stop the rows after it, since the assertion leaves add and not
    // this loop.
    for (const auto& row : rows) add(row);
  }

  // A slot that never held a connection.
  static DatabaseSlot empty_slot() { return std::make_shared<DatabaseSlot::element_type>(); }

  // Declared first and so destroyed last, after the caches and the slot that work on the file
  // inside it.
  test::TempFolder folder_;
  CleanupCaches caches_{dictionary::load_preloaded_term_texts};
  DatabaseSlot slot_;
};

}  // namespace ferrowhistle::cleanup::testing
