// The Library's search for text anywhere: inside words, across words, in an imported file's name,
// one and two characters, quotes and stars, and whatever the user types read as plain text; the
// list, its pages and the export's reader agree. Also the indexes' filling for a library that had
// rows before they existed: writes while they fill keep them exact, and every search finds the same
// rows before, while and after they are filled.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <span>

#include "library_fixture.h"
#include "services/database/schema.h"
#include "services/library/history.h"
#include "services/library/library_pages.h"
#include "services/library/substring_index.h"
#include "services/library/substring_search.h"

namespace ferrowhistle::library {
namespace {

using database::testing::exec;
using database::testing::scalar;
using database::testing::texts;
using testing::LibraryTest;
using namespace std::string_literals;
using Ids = std::set<std::string>;

struct SearchCase {
  std::string search;
  Ids found;
};

// The rows of the fixture below.
const Ids kEveryone = {"gruber", "claimant", "reclaimed", "x", "syntax", "accents", "interview"};

const SearchCase kAnywhere[] = {
    {"Grub", {"gruber", "interview"}},  // inside a word, and in the imported file's name
    {"GRUB", {"gruber", "interview"}},
    {"grub*", {"gruber", "interview"}},
    {"interview", {"interview"}},  // the file's name only: its text is "notes"
    {"1187", {"gruber"}},
    {"claim", {"gruber", "claimant", "reclaimed"}},
    {"claim*", {"gruber", "claimant", "reclaimed"}},
    {"claim photos", {"claimant"}},  // every word, each anywhere
    {"photos claim", {"claimant"}},
    {"\"claim 1\"", {"gruber"}},  // a quoted text across words
    {"\"claim 1\"*", {"gruber"}},
    {"\"1 claim\"", {}},
    {"claim 1", {"gruber"}},
    {"x", {"x"}},  // one character
    {"X", {"x"}},
    {"ro", {"gruber"}},  // two characters
    {"ro claim", {"gruber"}},
    {"ro water", {}},
    {"gr", {"gruber", "interview"}},                   // two characters in a file's name
    {"\"R \"", {"gruber", "reclaimed", "interview"}},  // two characters across words
    {"\0M"s, {"gruber"}},
    {"87", {"gruber"}},  // digits
    {"q", {}},           // one and two characters nowhere
    {"zq", {}},
    {"ro q", {}},
    {"ölb", {"accents"}},
    {"ÖLBERG", {"accents"}},
    {"ß", {"accents"}},
    {"ßE", {"accents"}},
    {"Ö", {"accents"}},
    {"ÖL", {"accents"}},
    {"zzz", {}},
    {"", kEveryone},  // nothing asked: the whole list
    {"   ", kEveryone},
    {"*", kEveryone},
    {"**", kEveryone},
    {"\"\"", kEveryone},
    {" * \"\" ", kEveryone},
};

const SearchCase kPlainText[] = {
    {"NOT", {"interview", "syntax"}},  // "notes", "do not"
    {"water OR kitchen", {}},          // "or" is a word to find, not an operator
    {"water AND kitchen", {}},
    {"\"do not\" (sic)", {"syntax"}},
    {"(sic", {"syntax"}},
    {"left*", {"syntax"}},
    {"said \"", {"syntax"}},  // a lone quote is a character to find
    {"\"", {"syntax"}},
    {"(", {"syntax"}},
    {"x*", {"x"}},
    {"NEAR(claim", {}},
    {"text:claim", {}},
    {"^The", {}},
    {"-claim", {}},
    {"+photos", {}},
    {"{text}: x", {}},
    {"a\0b"s, {}},
};

class SubstringSearchTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    add_rows();
  }

  void add_rows() {
    const std::pair<const char*, const char*> rows[] = {
        {"gruber", "Called Mr. Gruber about claim 11873, roof damage."},
        {"claimant", "The CLAIMANT sent photos"},
        {"reclaimed", "Reclaimed water in the kitchen"},
        {"x", "x"},
        {"syntax", "He said \"do not\" (sic) and left* early"},
        {"accents", "Straße am Ölberg"},
    };
    int minute = 10;
    for (const auto& [id, text] : rows)
      save(record(id, text, "2024-03-01T10:" + std::to_string(minute++) + ":00+00:00"));
    auto imported = record("interview", "notes", "2024-03-01T09:00:00+00:00");
    imported.source = "file:Gruber Interview.WAV";
    save(imported);
  }

  Ids page(std::string_view search, bool starred = false) {
    auto found = library_page(*db_, {std::string(search), starred}, std::nullopt, 50);
    EXPECT_TRUE(found.has_value()) << search << ": " << found.error().display();
    Ids ids;
    if (found)
      for (const auto& r : *found) ids.insert(r.id);
    // The export reads the same view in pieces.
    auto reader = LibraryViewReader::open(*db_, {std::string(search), starred});
    EXPECT_TRUE(reader.has_value());
    Ids read;
    while (reader) {
      auto piece = reader->next(*db_, 2, 1 << 20);
      if (!piece || piece->empty()) break;
      for (const auto& r : *piece) read.insert(r.id);
    }
    EXPECT_EQ(read, ids) << "the export's reader of '" << search << "'";
    auto counted = library_count(*db_, {std::string(search), starred});
    EXPECT_TRUE(counted.has_value());
    if (counted) {
      EXPECT_EQ(*counted, (ViewCount{static_cast<std::int64_t>(ids.size()), true}))
          << "the count of '" << search << "'";
    }
    return ids;
  }

  // Makes the library one whose index is still to be filled, as an older release left it.
  void forget(std::string_view index) {
    const std::string name(index);
    exec(*db_, "INSERT INTO " + name + "(" + name + ") VALUES ('delete-all')");
    exec(*db_, "UPDATE " + name + "_filled SET upto = -9223372036854775808");
  }

  // What LIKE finds: the rows whose text, or imported file's name, holds the term.
  Ids like(std::string_view term) {
    auto statement = db_->prepare(
        "SELECT id FROM transcriptions WHERE text LIKE '%' || ?1 || '%' "
        "OR (source LIKE 'file:%' AND substr(source, 6) LIKE '%' || ?1 || '%')");
    EXPECT_TRUE(statement.has_value());
    Ids ids;
    if (!statement || !statement->bind_text(1, term)) return ids;
    while (statement->step().value_or(false)) ids.insert(*statement->text(0));
    return ids;
  }

  void check_integrity(std::string_view index) {
    const std::string name(index);
    auto checked = db_->execute("INSERT INTO " + name + "(" + name + ", rank) VALUES ('integrity-check', 1)");
    EXPECT_TRUE(checked.has_value()) << name << ": " << checked.error().display();
  }
};

TEST_F(SubstringSearchTest, FindsTextAnywhereWithoutRegardToCase) {
  for (const auto& c : kAnywhere) EXPECT_EQ(page(c.search), c.found) << "'" << c.search << "'";
}

// A text holding a NUL byte (an odd import can bring one) leaves both indexes whole, and what is
// around the byte is still found.
TEST_F(SubstringSearchTest, ATextHoldingANulByteKeepsTheIndexesWhole) {
  save(record("nul-ascii", "ab\0cd"s, "2024-03-02T10:00:00+00:00"));
  save(record("nul-wide",
              "\u00a0\0"
              "7 \u00d6z"s,
              "2024-03-02T10:01:00+00:00"));
  save(record("after", "claim \u3000 water", "2024-03-02T10:02:00+00:00"));
  check_integrity("transcriptions_short");
  check_integrity("transcriptions_substring");
  EXPECT_EQ(page("cd"), Ids{"nul-ascii"});
  EXPECT_EQ(page("\u00f6z"), Ids{"nul-wide"});
  EXPECT_EQ(page("7"), (Ids{"gruber", "nul-wide"}));
}

TEST_F(SubstringSearchTest, WhatTheUserTypesIsPlainTextNeverQuerySyntax) {
  for (const auto& c : kPlainText) EXPECT_EQ(page(c.search), c.found) << "'" << c.search << "'";
}

TEST_F(SubstringSearchTest, TermsAreFoldedWithoutRepeatsOrTermsOthersContain) {
  const auto terms = substring_search("Claim CLAIMANT ai \"the Claim\" x* AI \" *");
  EXPECT_EQ(terms.indexed, (std::vector<std::string>{"the claim", "claimant"}));
  EXPECT_EQ(terms.short_terms, (std::vector<std::string>{"x", "\""}));
  EXPECT_EQ(terms.index_query(), "\"the claim\" \"claimant\"");
  EXPECT_EQ(substring_search("say \"5\"\"\"").index_query(), "\"say\"");
  EXPECT_EQ(substring_search("a\"bc").index_query(), "\"a\"\"bc\"");
  EXPECT_TRUE(substring_search(" \t* \"\" ").empty());
}

// A library written before the indexes existed, searched before, while and after they are filled a
// slice at a time: every search finds what it finds once they are complete, and what LIKE finds;
// the rows the indexes do not hold yet are read instead.
TEST_F(SubstringSearchTest, EverySearchFindsTheSameRowsWhileTheIndexesAreFilled) {
  forget("transcriptions_substring");
  forget("transcriptions_short");
  bool complete = false;
  for (int slices = 0; slices < 20; ++slices) {
    SCOPED_TRACE(::testing::Message() << "after " << slices << " slices");
    for (const auto& cases : {std::span<const SearchCase>(kAnywhere), std::span<const SearchCase>(kPlainText)}) {
      for (const auto& c : cases) EXPECT_EQ(page(c.search), c.found) << "'" << c.search << "'";
    }
    for (const char* term : {"Grub", "laim", "1187", "ro", "x", "87", "q", "\"", "NOT"})
      EXPECT_EQ(page(term), like(term)) << term;
    if (complete) break;
    auto filled = fill_search_indexes(*db_, 2);
    ASSERT_TRUE(filled.has_value()) << filled.error().display();
    complete = *filled;
  }
  EXPECT_TRUE(complete);
  EXPECT_TRUE(*search_indexes_complete(*db_));
}

// A library written before the index existed: its rows are indexed a slice at a time, and rows
// written, changed and deleted on either side of where the filling stands end up indexed exactly
// and are found meanwhile.
TEST_F(SubstringSearchTest, WritesWhileTheIndexIsFilledAreFoundAndIndexedExactly) {
  forget("transcriptions_substring");
  ASSERT_FALSE(*substring_index_complete(*db_));
  EXPECT_EQ(page("Grub"), (Ids{"gruber", "interview"}));

  ASSERT_FALSE(*fill_search_indexes(*db_, 3));
  const std::int64_t upto = scalar(*db_, "SELECT upto FROM transcriptions_substring_filled");
  // Rows on both sides of the filling change meanwhile.
  exec(*db_, "UPDATE transcriptions SET text = 'Grubstake one' WHERE rowid = 1");
  exec(*db_, "UPDATE transcriptions SET text = 'Grubstake two' WHERE rowid = " + std::to_string(upto + 1));
  exec(*db_, "DELETE FROM transcriptions WHERE rowid = 2");
  exec(*db_, "DELETE FROM transcriptions WHERE rowid = " + std::to_string(upto + 2));
  save(record("later", "a Grubby new row", "2024-03-02T10:00:00+00:00"));
  bool complete = false;
  for (int slices = 0; !complete && slices < 10; ++slices) {
    const Ids grub = page("Grub");
    EXPECT_EQ(grub, like("Grub"));
    EXPECT_EQ(grub.size(), 4u);  // the two changed, the new one and the imported file
    auto filled = fill_search_indexes(*db_, 3);
    ASSERT_TRUE(filled.has_value()) << filled.error().display();
    complete = *filled;
  }
  ASSERT_TRUE(complete);
  EXPECT_TRUE(*fill_search_indexes(*db_, 3));
  check_integrity("transcriptions_substring");
  const Ids grub = page("Grub");
  EXPECT_EQ(grub.size(), 4u);  // the two changed, the new one and the imported file
  EXPECT_TRUE(grub.contains("later") && grub.contains("interview"));

  // Once complete, every write is indexed at once.
  save(record("newest", "Grubbing", "2024-03-03T10:00:00+00:00"));
  exec(*db_, "DELETE FROM transcriptions WHERE id = 'later'");
  EXPECT_TRUE(page("Grub").contains("newest"));
  EXPECT_FALSE(page("Grub").contains("later"));
  check_integrity("transcriptions_substring");
}

// Slices whose merging is cut short after one step, as on a slow disk: searches find what LIKE finds
// throughout, the indexes end whole and with the usual setting of their own merging, which is off
// only while a merge the filling started is under way (a save meanwhile does not carry it on inside
// its own write); and the connection waits for the disk at each commit again, so that a save after
// a slice is as safe as any.
TEST_F(SubstringSearchTest, SlicesWithTheirMergingCutShortLeaveTheIndexesWholeAndTheirSettingsUsual) {
  const auto automerge = [&](const std::string& index) {
    return scalar(*db_, "SELECT coalesce((SELECT v FROM " + index + "_config WHERE k = 'automerge'), 4)");
  };
  forget("transcriptions_substring");
  forget("transcriptions_short");
  exec(*db_, "PRAGMA synchronous = FULL");
  const std::vector<std::string> indexes = {"transcriptions_substring", "transcriptions_short"};
  bool complete = false;
  int merges_under_way = 0;
  for (int slices = 0; !complete && slices < 200; ++slices) {
    auto filled = fill_search_indexes(*db_, 1, std::chrono::steady_clock::now());
    ASSERT_TRUE(filled.has_value()) << filled.error().display();
    complete = filled->complete;
    if (filled->merged) {
      for (const auto& index : indexes) EXPECT_EQ(automerge(index), 4) << index << " after " << slices << " slices";
    } else {
      ++merges_under_way;
      EXPECT_EQ(std::min(automerge(indexes[0]), automerge(indexes[1])), 0) << "after " << slices << " slices";
    }
    EXPECT_EQ(scalar(*db_, "PRAGMA synchronous"), 2) << "after " << slices << " slices";
    for (const char* term : {"Grub", "laim", "ro", "x", "87"}) EXPECT_EQ(page(term), like(term)) << term;
  }
  EXPECT_TRUE(complete);
  EXPECT_GT(merges_under_way, 0);
  for (const auto& index : indexes) {
    EXPECT_EQ(automerge(index), 4) << index;
    check_integrity(index);
  }
}

// A save waiting for the connection at every slice: each slice gives way after its first merge
// step, yet the merging goes on from slice to slice, and a part is complete only once merged.
TEST_F(SubstringSearchTest, SlicesGiveWayToAWaitingSaveAndEndMerged) {
  forget("transcriptions_substring");
  forget("transcriptions_short");
  int gave_way = 0;
  bool complete = false;
  for (int slices = 0; !complete && slices < 400; ++slices) {
    auto filled = fill_search_indexes(*db_, 1, std::chrono::steady_clock::time_point::max(), [] { return true; });
    ASSERT_TRUE(filled.has_value()) << filled.error().display();
    EXPECT_EQ(filled->gave_way, !filled->merged);
    gave_way += filled->gave_way ? 1 : 0;
    complete = filled->complete;
  }
  EXPECT_TRUE(complete);
  EXPECT_GT(gave_way, 0);
  for (const char* term : {"Grub", "laim", "ro", "x", "87"}) EXPECT_EQ(page(term), like(term)) << term;
  for (const char* index : {"transcriptions_substring", "transcriptions_short"}) check_integrity(index);
}

// A save that asks while a merge step after a slice's first is under way: that step ends early and
// loses only its own work, yet the merging goes on from slice to slice, and the indexes end whole,
// merged and as LIKE finds.
TEST_F(SubstringSearchTest, AMergeStepEndsEarlyForAWaitingSave) {
  // Enough words that a slice's merging takes several steps; none holds the terms searched below.
  constexpr std::string_view kSyllables[] = {"ba", "de", "fi", "ka", "le", "mo", "nu", "pe", "si", "tu"};
  exec(*db_, "BEGIN");
  for (int row = 0; row < 2000; ++row) {
    std::string text;
    for (int word = 0; word < 6; ++word) {
      for (int digit = row * (word + 7); digit > 0; digit /= 10) text += kSyllables[digit % 10];
      text += ' ';
    }
    save(record(fmt::format("more-{}", row), text, "2024-02-01T10:00:00+00:00"));
  }
  exec(*db_, "COMMIT");
  forget("transcriptions_substring");
  forget("transcriptions_short");
  // Slices cut short after their first merge step leave merging to do.
  for (int slices = 0; slices < 30; ++slices) {
    ASSERT_TRUE(fill_search_indexes(*db_, 40, std::chrono::steady_clock::now()).has_value());
  }
  int asked_inside = 0;
  // Waits only while a statement runs, so between steps the merging goes on.
  const auto waits_during_a_step = [&] {
    for (sqlite3_stmt* s = sqlite3_next_stmt(db_->handle(), nullptr); s; s = sqlite3_next_stmt(db_->handle(), s)) {
      if (sqlite3_stmt_busy(s)) return ++asked_inside > 0;
    }
    return false;
  };
  bool complete = false;
  for (int slices = 0; !complete && slices < 400; ++slices) {
    auto filled = fill_search_indexes(*db_, 200, std::chrono::steady_clock::time_point::max(), waits_during_a_step);
    ASSERT_TRUE(filled.has_value()) << filled.error().display();
    complete = filled->complete;
    for (const char* term : {"Grub", "laim", "ro", "x", "87"}) EXPECT_EQ(page(term), like(term)) << term;
  }
  EXPECT_TRUE(complete);
  EXPECT_GT(asked_inside, 0);
  for (const char* index : {"transcriptions_substring", "transcriptions_short"}) {
    EXPECT_EQ(scalar(*db_, fmt::format("SELECT coalesce((SELECT v FROM {}_config WHERE k = 'automerge'), 4)", index)),
              4);
    check_integrity(index);
  }
}

// The index of one and two characters of an older library, filled after the index of three: the
// searches it answers find the same rows before, while and after it is filled, with rows written,
// changed and deleted on either side of where the filling stands.
TEST_F(SubstringSearchTest, ShortSearchesFindTheSameRowsWhileTheirIndexIsFilled) {
  forget("transcriptions_short");
  ASSERT_FALSE(*short_index_complete(*db_));
  ASSERT_FALSE(*search_indexes_complete(*db_));
  const auto check_searches = [&](const std::vector<std::pair<std::string, Ids>>& cases) {
    for (const auto& [search, found] : cases) EXPECT_EQ(page(search), found) << "'" << search << "'";
  };
  check_searches({{"ro", {"gruber"}}, {"q", {}}, {"gr", {"gruber", "interview"}}, {"ß", {"accents"}}});

  ASSERT_FALSE(*fill_search_indexes(*db_, 3));
  const std::int64_t upto = scalar(*db_, "SELECT upto FROM transcriptions_short_filled");
  ASSERT_EQ(upto, 3);
  exec(*db_, "UPDATE transcriptions SET text = 'Quay one' WHERE id = 'gruber'");  // filled
  exec(*db_, "UPDATE transcriptions SET text = 'quay two' WHERE id = 'x'");       // still to fill
  exec(*db_, "DELETE FROM transcriptions WHERE id IN ('claimant', 'syntax')");    // one of each
  save(record("later", "a quiet row", "2024-03-02T10:00:00+00:00"));
  const std::vector<std::pair<std::string, Ids>> after_changes = {
      {"q", {"gruber", "x", "later"}},
      {"Ro", {"later"}},
      {"gr", {"interview"}},
      {"\"r \"", {"reclaimed", "interview"}},
      {"87", {}},
      {"ß", {"accents"}},
      {"e", {"gruber", "reclaimed", "accents", "interview", "later"}},
  };
  bool complete = false;
  for (int slices = 0; !complete && slices < 10; ++slices) {
    check_searches(after_changes);
    auto filled = fill_search_indexes(*db_, 3);
    ASSERT_TRUE(filled.has_value()) << filled.error().display();
    complete = *filled;
  }
  ASSERT_TRUE(complete);
  EXPECT_TRUE(*short_index_complete(*db_));
  EXPECT_TRUE(*search_indexes_complete(*db_));
  check_searches(after_changes);
  check_integrity("transcriptions_short");

  // Once complete, every write is indexed at once.
  save(record("newest", "Qi", "2024-03-03T10:00:00+00:00"));
  exec(*db_, "DELETE FROM transcriptions WHERE id = 'later'");
  check_searches({{"q", {"gruber", "x", "newest"}}, {"QI", {"newest"}}, {"ro", {}}});
  check_integrity("transcriptions_short");
}

// The rows the Library cannot read whole (a value of another kind in a column it reads), counted
// in a library as this release keeps it and in ones an earlier release left with or without the
// index of them: right at the opening, while their table is filled a slice at a time with rows
// damaged, mended, deleted and added on either side of where the filling stands, and after.
TEST_F(SubstringSearchTest, UnreadableRowsAreCountedRightBeforeWhileAndAfterTheirTableIsFilled) {
  enum class Left { Current, WithoutIndex, WithIndex, WithOtherIndex };
  const std::pair<Left, const char*> libraries[] = {
      {Left::Current, "as this release keeps it"},
      {Left::WithoutIndex, "an earlier release's without the index of them"},
      {Left::WithIndex, "an earlier release's with the index of them"},
      {Left::WithOtherIndex, "an earlier release's with an index of them by another condition"},
  };
  const std::string condition(database::unreadable_transcription_condition());
  const auto counted = [&] {
    auto count = count_unreadable_transcriptions(*db_);
    EXPECT_TRUE(count.has_value()) << count.error().display();
    EXPECT_EQ(count.value_or(-1), scalar(*db_, "SELECT COUNT(*) FROM transcriptions WHERE " + condition));
    return count.value_or(-1);
  };
  for (const auto& [left, name] : libraries) {
    SCOPED_TRACE(name);
    const auto file = temp_.path() / (std::string(name) + ".db");
    db_ = database::testing::open_fresh(file);
    add_rows();
    // Rowids 1 to 7 in the order of the fixture, and 2 and 6 damaged.
    exec(*db_, "UPDATE transcriptions SET duration_ms = 'long' WHERE rowid = 2");
    exec(*db_, "UPDATE transcriptions SET tags = NULL WHERE rowid = 6");
    if (left != Left::Current) {
      exec(*db_,
           "DROP TRIGGER transcriptions_unreadable_ai; DROP TRIGGER transcriptions_unreadable_ad; "
           "DROP TRIGGER transcriptions_unreadable_au; DROP TABLE transcriptions_unreadable; "
           "DROP TABLE transcriptions_unreadable_filled; DROP INDEX IF EXISTS idx_transcriptions_unreadable");
      if (left == Left::WithIndex) {
        ASSERT_TRUE(database::add_unreadable_index(*db_));
      }
      if (left == Left::WithOtherIndex) {
        exec(*db_,
             "CREATE INDEX idx_transcriptions_unreadable ON transcriptions(created_at) WHERE typeof(id) != 'text'");
      }
      db_.reset();
      db_ = database::testing::open_fresh(file);
    }
    EXPECT_EQ(*database::has_unreadable_index(*db_), left != Left::WithoutIndex) << "built at the opening";
    EXPECT_EQ(*search_indexes_complete(*db_), left == Left::Current || left == Left::WithIndex);
    EXPECT_EQ(counted(), 2);

    ASSERT_TRUE(fill_search_indexes(*db_, 3).has_value());
    exec(*db_, "UPDATE transcriptions SET duration_ms = 1000 WHERE rowid = 2");     // mended, filled
    exec(*db_, "UPDATE transcriptions SET updated_at = X'35' WHERE rowid = 1");     // damaged, filled
    exec(*db_, "UPDATE transcriptions SET is_favorite = 1 WHERE rowid = 1");        // still damaged
    exec(*db_, "UPDATE transcriptions SET target_app = X'00' WHERE rowid = 5");     // damaged, still to fill
    exec(*db_, "DELETE FROM transcriptions WHERE rowid = 6");                       // damaged, still to fill
    exec(*db_, "UPDATE transcriptions SET audio_length_secs = 2 WHERE rowid = 3");  // a whole number reads
    save(record("later", "a row saved meanwhile", "2024-03-02T10:00:00+00:00"));
    exec(*db_,
         "INSERT INTO transcriptions (id, text, source, duration_ms, audio_length_secs, created_at, updated_at) "
         "VALUES ('damaged-later', 'written by another program', 'microphone', 1000, 'one', 't', 't')");
    bool complete = false;
    for (int slices = 0; !complete && slices < 10; ++slices) {
      EXPECT_EQ(counted(), 3);
      auto filled = fill_search_indexes(*db_, 3);
      ASSERT_TRUE(filled.has_value()) << filled.error().display();
      complete = *filled;
    }
    ASSERT_TRUE(complete);
    EXPECT_EQ(counted(), 3);
    EXPECT_EQ(texts(*db_, "SELECT CAST(row AS TEXT) FROM transcriptions_unreadable ORDER BY row"),
              texts(*db_, "SELECT CAST(rowid AS TEXT) FROM transcriptions WHERE " + condition + " ORDER BY rowid"));

    // Once complete, every write is kept at once.
    save(record("damaged-later", "mended by the program", "2024-03-03T10:00:00+00:00"));
    exec(*db_, "UPDATE transcriptions SET id = X'39' WHERE id = 'later'");
    EXPECT_EQ(counted(), 3);
    exec(*db_, "DELETE FROM transcriptions WHERE rowid = 1");
    EXPECT_EQ(counted(), 2);
  }
}

TEST_F(SubstringSearchTest, AFreshLibraryNeedsNoFilling) {
  EXPECT_TRUE(*search_indexes_complete(*db_));
  EXPECT_TRUE(*fill_search_indexes(*db_, 1));
}

}  // namespace
}  // namespace ferrowhistle::library
