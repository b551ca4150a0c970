/*
 * Tests the transcription history and its full-text search on a fresh SQLite file for each test.
 * Rows mostly go in through the fixture's save and come back as lists of ids, so one comparison
 * covers both which rows are found and their order. Because the search reads an index kept beside
 * the table, tests that replace or star rows also have FTS5 compare the two. A few statements go
 * straight to the database to set up states the library's own calls would not produce.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "library_fixture.h"
#include "services/library/history.h"
#include "services/library/search.h"

namespace ferrowhistle::library {
namespace {

using namespace std::string_literals;

using testing::LibraryTest;

std::vector<std::string> ids_of(const std::vector<database::TranscriptionRecord>& records) {
  std::vector<std::string> ids;
  for (const auto& r : records) ids.push_back(r.id);
  return ids;
}

class HistorySearchTest : public LibraryTest {
 protected:
  // A failed search is reported as a test failure and then yields an empty list, so a case that
  // expects no ids still fails on a syntax error.
  std::vector<std::string> search(std::string_view text, std::int32_t limit = 50) {
    auto found = search_transcriptions(*db_, text, limit);
    EXPECT_TRUE(found.has_value()) << text << ": " << found.error().display();
    return found ? ids_of(*found) : std::vector<std::string>{};
  }

  // FTS5's own check of the index against the transcriptions table.
  void expect_index_matches_table() {
    // The rank value 1 makes FTS5 compare the index with the table's content; without it only the
    // index's own structure is checked. A mismatch comes back as an error of this statement.
    auto checked =
        db_->execute("INSERT INTO transcriptions_fts(transcriptions_fts, rank) VALUES('integrity-check', 1)");
    EXPECT_TRUE(checked.has_value()) << checked.error().display();
  }
};

// The second "a" differs in text, time, app, durations, star and tags, so a column left out of the
// update shows up in the comparison of whole records.
TEST_F(HistorySearchTest, ReplacingARecordKeepsTheFullTextIndexExact) {
  auto first = record("a", "alpha original words", "2024-01-01T10:00:00+00:00", "Mail");
  save(first);
  save(record("b", "unrelated", "2024-01-02T10:00:00+00:00"));
  auto replacement = record("a", "beta replaced words", "2024-01-03T10:00:00+00:00", "Docs", 2500, 2.5);
  replacement.is_favorite = true;
  replacement.tags = {"x", "y"};
  save(replacement);

  expect_index_matches_table();
  EXPECT_TRUE(search("alpha").empty());
  EXPECT_EQ(search("beta"), std::vector<std::string>{"a"});
  auto listed = get_recent_transcriptions(*db_, -1);
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ(listed->front(), replacement);  // every column takes the new value

  // Deleting keeps it exact too.
  ASSERT_TRUE(*delete_transcription(*db_, "a"));
  expect_index_matches_table();
  EXPECT_TRUE(search("beta").empty());
}

// Proves that the check used by the other tests can fail. SQLite runs delete triggers for the row
// a REPLACE removes only when recursive triggers are on, so here the index keeps the old words.
TEST_F(HistorySearchTest, IntegrityCheckCatchesAReplaceThatBypassesTheDeleteTrigger) {
  save(record("a", "alpha words"));
  database::testing::exec(*db_,
                          "INSERT OR REPLACE INTO transcriptions (id, text, source, duration_ms, "
                          "audio_length_secs, created_at, updated_at) VALUES ('a', 'beta', 's', 0, 0, 't', 't')");
  EXPECT_FALSE(db_->execute("INSERT INTO transcriptions_fts(transcriptions_fts, rank) VALUES('integrity-check', 1)"));
}

// The rows are saved in another order than their dates, and one time has a fraction. A limit of 0
// gives nothing and -1 gives everything.
TEST_F(HistorySearchTest, HistoryIsNewestFirstWithItsLimit) {
  save(record("old", "one", "2024-01-01T10:00:00+00:00"));
  save(record("new", "two", "2024-03-01T10:00:00+00:00"));
  save(record("mid", "three", "2024-02-01T10:00:00.5+00:00"));
  EXPECT_EQ(ids_of(*get_recent_transcriptions(*db_, 100)), (std::vector<std::string>{"new", "mid", "old"}));
  EXPECT_EQ(ids_of(*get_recent_transcriptions(*db_, 1)), std::vector<std::string>{"new"});
  EXPECT_TRUE(get_recent_transcriptions(*db_, 0)->empty());
  EXPECT_EQ(get_recent_transcriptions(*db_, -1)->size(), 3u);
}

TEST_F(HistorySearchTest, OrdinaryTextWithPunctuationSearchesWithoutSyntaxErrors) {
  save(record("dont", "I don't think so"));
  save(record("mail", "send the e-mail today"));
  save(record("cpp", "C++ templates are fun"));
  save(record("claim", "claim number forty-two NOT approved"));
  save(record("quote", "a 5\" screen"));

  // The s suffix matters for texts with a NUL: "temp\0*"s holds six characters, where a plain
  // literal would be cut to "temp" on its way into std::string.
  const struct {
    std::string query;
    std::vector<std::string> ids;
  } cases[] = {
      {"don't", {"dont"}},
      {"e-mail", {"mail"}},
      {"C++", {"cpp"}},
      {"\"", {}},                         // a lone quote
      {"say \"hello", {}},                // an unbalanced one inside the text
      {"NOT", {"claim"}},                 // a word, not an operator
      {"forty-two approved", {"claim"}},  // all words must occur
      {"claim OR mail", {}},              // "or" is a word too
      {"(draft", {}},
      {"col:value", {}},
      {"-minus", {}},
      {"a*b", {}},
      {"5\"", {"quote"}},
      {"\"e-mail today\"", {"mail"}},  // a phrase in quotes
      {"\"today e-mail\"", {}},        // phrase order counts
      {"temp*", {"cpp"}},              // prefix search
      {"\"templ\"*", {"cpp"}},         // prefix after a quoted text
      {"tem", {}},                     // without the star no prefix
      // A control character splits words as the index's tokenizer does; NUL is one of them.
      {"e-mail\x01today", {"mail"}},
      {"\"e-mail\x01today\"", {"mail"}},
      {"\x01", {}},
      {"e-mail\0today"s, {"mail"}},
      {"\"e-mail\0today\""s, {"mail"}},
      {"\"today\0e-mail\""s, {}},
      {"temp\0*"s, {"cpp"}},
      {"\0"s, {}},
      {"claim \x01", {"claim"}},
      {"claim \0"s, {"claim"}},
  };
  for (const auto& c : cases) EXPECT_EQ(search(c.query), c.ids) << c.query;
}

TEST_F(HistorySearchTest, QueryRewriteQuotesEveryWord) {
  EXPECT_EQ(fts_query_from_text("don't"), "\"don't\"");
  // Shows each rule once: a quoted phrase stays together, the quote in 5" is doubled, the star of
  // x* moves outside the quotes, and a star alone is dropped.
  EXPECT_EQ(fts_query_from_text("  say \"hi there\"  5\" x* * "), "\"say\" \"hi there\" \"5\"\"\" \"x\"*");
  // A lone quote counts as a word, so it becomes a quoted quote that matches nothing, whereas a
  // blank search lists the newest records.
  EXPECT_EQ(fts_query_from_text("\""), "\"\"\"\"");
  EXPECT_EQ(fts_query_from_text(""), "");
  // A NUL turns into a space inside the quotes, so a\0b stays one phrase instead of becoming two
  // separate words.
  EXPECT_EQ(fts_query_from_text("a\0b \"c\0\"*"s), "\"a b\" \"c \"*");
}

TEST_F(HistorySearchTest, ASearchWithoutWordsGivesTheNewestInsteadOfASyntaxError) {
  save(record("old", "words", "2024-01-01T10:00:00+00:00"));
  save(record("new", "more words", "2024-01-02T10:00:00+00:00"));
  // Stars alone and empty quotes leave no word to look for, just like blanks. The limit still
  // applies to the list given instead.
  for (const std::string_view blank : {"", "   ", "*", "**", "\"\"", " * \"\"* "}) {
    EXPECT_EQ(search(blank), (std::vector<std::string>{"new", "old"})) << "'" << blank << "'";
    EXPECT_EQ(search(blank, 1), std::vector<std::string>{"new"}) << "'" << blank << "'";
  }
}

// "claim" makes up 3 of 4 words in "strong", 2 of 5 in "middle" and 1 of 14 in "weak". Neither the
// order of saving nor its reverse gives the expected result, so it has to come from the ranking.
TEST_F(HistorySearchTest, ResultsComeBestMatchFirstWithinTheLimit) {
  save(record("weak", "the claim was filed along with many other ordinary words about the weather today"));
  save(record("strong", "claim claim claim report"));
  save(record("none", "report only"));
  save(record("middle", "claim report about a claim"));
  EXPECT_EQ(search("claim"), (std::vector<std::string>{"strong", "middle", "weak"}));
  EXPECT_EQ(search("claim", 1), std::vector<std::string>{"strong"});
  // Both words must occur, which leaves out "weak" and "none".
  EXPECT_EQ(search("claim report"), (std::vector<std::string>{"strong", "middle"}));
}

TEST_F(HistorySearchTest, FavouriteToggleAndDeletions) {
  save(record("a", "alpha"));
  save(record("b", "beta"));
  EXPECT_EQ(toggle_favorite(*db_, "a", "2024-05-01T00:00:00+00:00").value(), std::optional<bool>(true));
  EXPECT_EQ(toggle_favorite(*db_, "a", "2024-05-02T00:00:00+00:00").value(), std::optional<bool>(false));
  // "a" was saved first and so is last in the list; its updated_at is the time passed to the
  // latest toggle.
  EXPECT_EQ(get_recent_transcriptions(*db_, -1)->back().updated_at, "2024-05-02T00:00:00+00:00");
  expect_index_matches_table();

  // Any value but 0 counts as starred, so toggling 2 must give false. Computing 1 - 2 would leave
  // -1, which is still starred.
  database::testing::exec(*db_, "UPDATE transcriptions SET is_favorite = 2 WHERE id = 'b'");
  EXPECT_EQ(toggle_favorite(*db_, "b", "2024-05-03T00:00:00+00:00").value(), std::optional<bool>(false));

  auto unknown = toggle_favorite(*db_, "zzz", "2024-05-03T00:00:00+00:00");
  ASSERT_TRUE(unknown.has_value());
  // An unknown id is no error: the call succeeds and the inner optional is empty.
  EXPECT_EQ(*unknown, std::nullopt);

  EXPECT_TRUE(*delete_transcription(*db_, "a"));
  // Deleting again succeeds as a call but answers false, since no row was removed.
  EXPECT_FALSE(*delete_transcription(*db_, "a"));
  EXPECT_TRUE(search("alpha").empty());

  save(record("c", "gamma"));
  const std::vector<std::string> none;
  EXPECT_EQ(*delete_transcriptions(*db_, none), 0);
  // The answer counts rows removed, not ids passed: the repeated "b" counts once and "missing" not
  // at all.
  const std::vector<std::string> ids = {"b", "b", "missing"};
  EXPECT_EQ(*delete_transcriptions(*db_, ids), 1);
  EXPECT_EQ(ids_of(*get_recent_transcriptions(*db_, -1)), std::vector<std::string>{"c"});
}

// A selection longer than SQLite takes parameters for is deleted whole, in one transaction.
TEST_F(HistorySearchTest, DeletingMoreIdsThanOneStatementTakes) {
  save(record("a", "alpha"));
  save(record("b", "beta"));
  save(record("c", "gamma"));
  // "a" and "b" stand far down the list, so they would survive if only its first part were run.
  // "a" comes once more at the very end, yet the count stays 2.
  std::vector<std::string> ids(100'000, "x");
  ids[70'000] = "a";
  ids.back() = "b";
  ids.push_back("a");
  EXPECT_EQ(*delete_transcriptions(*db_, ids), 2);
  EXPECT_EQ(ids_of(*get_recent_transcriptions(*db_, -1)), std::vector<std::string>{"c"});

  // A failure part way leaves everything in place.
  save(record("a", "alpha"));
  // The trigger makes SQLite refuse to delete "c", which stands in for a failure in the middle of
  // the work.
  database::testing::exec(*db_,
                          "CREATE TRIGGER refuse BEFORE DELETE ON transcriptions WHEN old.id = 'c' "
                          "BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  // With "a" in front and "c" at the back, the row of "a" may already be gone when the trigger
  // strikes; the count of 2 below shows that it is back.
  std::vector<std::string> both(1'000, "x");
  both.front() = "a";
  both.back() = "c";
  EXPECT_FALSE(delete_transcriptions(*db_, both).has_value());
  EXPECT_EQ(get_recent_transcriptions(*db_, -1)->size(), 2u);
}

}  // namespace
}  // namespace ferrowhistle::library
