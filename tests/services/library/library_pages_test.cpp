// The Library's pages: following page after page from where the last ended gives every record of
// the view exactly once, newest first with equal times by id, whichever way the search finds its
// matches (a few looked up, more gathered, many asked about row by row, or far back and gathered
// after all), and the export's reader gives the same list in pieces.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>

#include "library_fixture.h"
#include "services/library/library_pages.h"
#include "services/library/search.h"
#include "services/library/substring_index.h"
#include "util/text_case.h"

namespace ferrowhistle::library {
namespace {

using testing::LibraryTest;

// The test's own reading of a search: every blank-separated word of it (stars after it dropped),
// lower-cased, occurs in the lower-cased text, or every one in the imported file's name.
bool found_anywhere_by(const TranscriptionRecord& record, std::string_view search) {
  std::vector<std::string> terms;
  std::string term;
  for (char c : text::lowercase_each_char(search) + " ") {
    if (c != ' ') {
      term.push_back(c == '\0' ? ' ' : c);
      continue;
    }
    while (!term.empty() && term.back() == '*') term.pop_back();
    if (!term.empty()) terms.push_back(term);
    term.clear();
  }
  if (terms.empty()) return true;
  const auto holds_all = [&](const std::string& where) {
    return std::all_of(terms.begin(), terms.end(),
                       [&](const std::string& t) { return where.find(t) != std::string::npos; });
  };
  return holds_all(text::lowercase_each_char(record.text)) ||
         (record.source.starts_with("file:") && holds_all(text::lowercase_each_char(record.source.substr(5))));
}

class LibraryPagesTest : public LibraryTest {
 protected:
  // `count` rows, the newest first: texts from a small vocabulary, `word` only in the rows the
  // predicate picks, "claim" in nine rows of ten, every third starred, every twentieth an imported
  // recording, and pairs of rows that share their time.
  void add_rows(int count, const std::function<bool(int)>& has_word, std::string_view word) {
    std::mt19937 random(11);
    const char* vocabulary[] = {"roof", "hailstorm", "(hail)", "water", "adjuster", "note", "Policy", "c++"};
    auto upserter = TranscriptionUpserter::prepare(*db_);
    ASSERT_TRUE(upserter.has_value());
    database::testing::exec(*db_, "BEGIN");
    for (int i = 0; i < count; ++i) {
      std::string text;
      for (int w = 0; w < 6; ++w) text += std::string(vocabulary[random() % std::size(vocabulary)]) + " ";
      if (i % 10 != 3) text += "claim ";
      if (has_word(i)) text += std::string(word);
      auto r = record("id-" + std::to_string(100000 + (i * 7919) % 100000), text, "2024-01-01T00:00:00+00:00");
      // Newest first, a second apart; rows 2k and 2k+1 share a time when k is a multiple of 5.
      const int second = (i % 10 == 1) ? count - i + 1 : count - i;
      r.created_at = fmt::format("2024-{:02}-{:02}T{:02}:{:02}:{:02}+00:00", 1 + second / 2'592'000 % 12,
                                 1 + second / 86'400 % 28, second / 3600 % 24, second / 60 % 60, second % 60);
      r.is_favorite = i % 3 == 0;
      if (i % 20 == 0) r.source = fmt::format("file:Call {}.WAV", i);
      ASSERT_TRUE(upserter->upsert(r).has_value());
    }
    database::testing::exec(*db_, "COMMIT");
    // Written row by row, each index of text is left in many parts, and asking it about one row
    // seeks every part: merged into one it gives the same answers, ten times faster.
    for (const char* index : {"transcriptions_fts", "transcriptions_substring", "transcriptions_short"}) {
      database::testing::exec(*db_, fmt::format("INSERT INTO {0}({0}) VALUES ('optimize')", index));
    }
  }

  // Makes the library one whose index is still to be filled, as an older release left it.
  void forget_index(const std::string& index) {
    database::testing::exec(*db_, "INSERT INTO " + index + "(" + index + ") VALUES ('delete-all')");
    database::testing::exec(*db_, "UPDATE " + index + "_filled SET upto = -9223372036854775808");
  }

  std::vector<std::string> expected(const LibraryView& view) {
    auto all = get_recent_transcriptions(*db_, -1);
    EXPECT_TRUE(all.has_value());
    std::vector<std::string> ids;
    for (const auto& r : *all) {
      if (view.starred_only && !r.is_favorite) continue;
      if (!found_anywhere_by(r, view.search)) continue;
      ids.push_back(r.id);
    }
    return ids;
  }

  std::vector<std::string> paged(const LibraryView& view, std::int32_t size) {
    std::vector<std::string> ids;
    std::optional<PageEnd> after;
    while (true) {
      auto page = library_page(*db_, view, after, size);
      EXPECT_TRUE(page.has_value()) << page.error().display();
      if (!page) return ids;
      EXPECT_LE(page->size(), static_cast<std::size_t>(size));
      for (const auto& r : *page) ids.push_back(r.id);
      if (page->size() < static_cast<std::size_t>(size)) return ids;
      after = PageEnd{page->back().created_at, page->back().id};
    }
  }

  std::vector<std::string> read_whole(const LibraryView& view, std::size_t count, std::size_t bytes) {
    auto reader = LibraryViewReader::open(*db_, view);
    EXPECT_TRUE(reader.has_value());
    std::vector<std::string> ids;
    while (reader) {
      auto piece = reader->next(*db_, count, bytes);
      EXPECT_TRUE(piece.has_value());
      if (!piece || piece->empty()) break;
      for (const auto& r : *piece) ids.push_back(r.id);
    }
    return ids;
  }

  // The view's count says how many records it holds: exactly, or with `most` that it holds more.
  void expect_count(const LibraryView& view, std::size_t wanted, std::int64_t most = kCountedByText) {
    auto counted = library_count(*db_, view, most);
    ASSERT_TRUE(counted.has_value()) << counted.error().display();
    if (counted->exact) {
      EXPECT_EQ(counted->count, static_cast<std::int64_t>(wanted)) << "'" << view.search << "'";
    } else {
      EXPECT_EQ(counted->count, most) << "'" << view.search << "'";
      EXPECT_GT(static_cast<std::int64_t>(wanted), most) << "'" << view.search << "'";
    }
  }
};

TEST_F(LibraryPagesTest, EveryViewPagesThroughEachRecordOnceNewestFirst) {
  // More rows hold "claim" than a search gathers, so that it asks about rows; fewer hold the rest.
  add_rows(
      static_cast<int>(kGatheredMatches) * 10 / 9 + 600, [](int i) { return i % 97 == 5; }, "zebra");
  const LibraryView views[] = {
      {"", false},
      {"", true},
      {"claim", false},
      {"claim", true},
      {"HAIL", false},
      {"hai", true},
      {"hai*", false},
      {"cla*", true},
      {"zebra", false},
      {"zebra roof", false},
      {"call 40.", false},
      {"(HAIL)", false},
      {"\"", false},
      {"()", false},
      {"  ", false},
      {"c++", false},
      {std::string("a\0b", 3), false},
      // Too short for the index of three: from the index of one and two, or until then gathered in
      // one pass, then looked up.
      {"Z", false},
      {"ze", true},
      // In nearly every row: asked about row by row.
      {"O", false},
      {"+", true},
  };
  // From the index, then with an older library's index filled up to half its rows: the newer half
  // is found by its texts.
  for (const bool filling : {false, true}) {
    SCOPED_TRACE(filling ? "while the index is filled" : "from the index");
    if (filling) {
      forget_index("transcriptions_substring");
      ASSERT_FALSE(*fill_search_indexes(*db_, static_cast<std::int64_t>(kGatheredMatches) / 2 + 300));
    }
    for (const LibraryView& view : views) {
      const auto wanted = expected(view);
      EXPECT_EQ(paged(view, 333), wanted) << "'" << view.search << "'";
      EXPECT_EQ(read_whole(view, 997, 1 << 20), wanted) << "'" << view.search << "'";
      // Counted from the indexes, however many: exactly.
      auto counted = library_count(*db_, view, 10);
      ASSERT_TRUE(counted.has_value());
      EXPECT_EQ(*counted, (ViewCount{static_cast<std::int64_t>(wanted.size()), true})) << "'" << view.search << "'";
    }
    EXPECT_GT(expected({"claim", false}).size(), kGatheredMatches);
    EXPECT_GT(expected({"hai*", false}).size(), kLookedUpMatches);
    EXPECT_LT(expected({"zebra", false}).size(), kLookedUpMatches);
    // Page sizes of one and fifty step through ties by id too.
    EXPECT_EQ(paged({"zebra", true}, 1), expected({"zebra", true}));
    EXPECT_EQ(paged({"HAIL", true}, 50), expected({"HAIL", true}));
  }
  EXPECT_EQ(read_whole({"", false}, 3, 10), expected({"", false}));
}

// A common word found only far back: the walk asks about so many rows that it gathers the matches
// once and goes on with them.
TEST_F(LibraryPagesTest, MatchesFarBackAreGatheredInsteadOfAskedAbout) {
  const int newer = static_cast<int>(kProbesBeforeGathering) + 500;
  const int count = newer + static_cast<int>(kGatheredMatches) + 300;
  add_rows(
      count, [&](int i) { return i >= newer; }, "arbitration");
  const LibraryView view{"arbitration", false};
  const auto wanted = expected(view);
  ASSERT_GT(wanted.size(), kGatheredMatches);
  EXPECT_EQ(paged(view, 1000), wanted);
}

// Characters too short for the index of three, found only after more rows than the walk reads the
// texts of: alone, with a word of that index, and in the starred view. Their own index gives the
// rows holding them; until it is filled they are gathered in one pass and the walk goes on with them.
TEST_F(LibraryPagesTest, ShortTermsFoundFarBackAreGatheredFromTheirIndexOrInOnePass) {
  const int newer = static_cast<int>(kTextChecksBeforeGathering) + 300;
  add_rows(
      newer + 2'400, [&](int i) { return i >= newer && i % 4 == 1; }, "Zq");
  // Far back too: a text of digits and a text beyond ASCII; and in the oldest row alone.
  database::testing::exec(*db_, "UPDATE transcriptions SET text = 12345 WHERE rowid = 4001");
  database::testing::exec(*db_, "UPDATE transcriptions SET text = 'Straße QUAI' WHERE rowid = 4003");
  database::testing::exec(
      *db_, "UPDATE transcriptions SET text = 'the only 9 and Ü' WHERE rowid = " + std::to_string(newer + 2'400));
  const LibraryView views[] = {{"q", false},  {"ZQ", false}, {"zq claim", false}, {"q", true},
                               {"23", false}, {"ße", false}, {"9", false},        {"ü", false}};
  for (const bool filling : {false, true}) {
    SCOPED_TRACE(filling ? "while the index of one and two characters is filled" : "from their index");
    if (filling) forget_index("transcriptions_short");
    for (const LibraryView& view : views) {
      const auto wanted = expected(view);
      ASSERT_FALSE(wanted.empty()) << view.search;
      EXPECT_EQ(paged(view, 100), wanted) << "'" << view.search << "'";
      EXPECT_EQ(read_whole(view, 250, 1 << 20), wanted) << "'" << view.search << "'";
      // While their index is filled, the texts are read for the count up to a bound, past which it
      // says only that there are more.
      for (const std::int64_t most : {kCountedByText, std::int64_t{100}}) expect_count(view, wanted.size(), most);
      if (!filling) {
        auto counted = library_count(*db_, view, 1);
        ASSERT_TRUE(counted.has_value());
        EXPECT_TRUE(counted->exact) << view.search;
      }
    }
    // Nowhere: nothing, without walking the library.
    for (const char* search : {"x", "qz", "ö"}) EXPECT_TRUE(paged({search, false}, 100).empty()) << search;
  }
  EXPECT_GT(expected({"q", false}).size(), kLookedUpMatches);
}

// An older library of 100,000 rows, its indexes of text anywhere still to be filled: a search of
// one or two characters could only read every text, so against a deadline (here one already past)
// it answers after its first turn with the newest matches the walk met, marked incomplete: true
// matches, the first of the whole page in the same order. Without the deadline the page is whole.
TEST_F(LibraryPagesTest, AShortSearchWhileItsIndexIsFilledAnswersTheMatchesFoundByItsDeadline) {
  forget_index("transcriptions_substring");
  forget_index("transcriptions_short");
  // Past the indexes' marks, the rows are written without their text being indexed: cheap. "Zq" in
  // three of the ten newest rows and in the sixty oldest.
  database::testing::exec(
      *db_,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
      "INSERT INTO transcriptions (id, text, source, duration_ms, audio_length_secs, created_at, updated_at, "
      "is_favorite, tags, target_app) SELECT printf('r%06d', i), 'claim note ' || i || CASE WHEN (i > 99990 AND "
      "i % 3 = 0) OR i <= 60 THEN ' Zq' ELSE '' END, 'microphone', 1000, 1.0, "
      "printf('2024-01-01T00:00:00.%06d+00:00', i), '2024-01-01T00:00:00+00:00', 0, '[]', '' FROM n");
  const LibraryView view{"zq", false};
  TurnsOn turns(*db_);

  auto so_far = library_page_by(turns, view, std::nullopt, 50, std::chrono::steady_clock::now());
  ASSERT_TRUE(so_far.has_value()) << so_far.error().display();
  auto whole = library_page_by(turns, view, std::nullopt, 50, std::chrono::steady_clock::time_point::max());
  ASSERT_TRUE(whole.has_value()) << whole.error().display();

  EXPECT_TRUE(whole->complete);
  ASSERT_EQ(whole->records.size(), 50u);
  EXPECT_EQ(whole->records.front().id, "r099999");
  EXPECT_EQ(whole->records.back().id, "r000014");

  EXPECT_FALSE(so_far->complete);
  ASSERT_FALSE(so_far->records.empty()) << "the newest match was among the rows of the first turn";
  ASSERT_LT(so_far->records.size(), whole->records.size());
  for (std::size_t i = 0; i < so_far->records.size(); ++i) {
    EXPECT_TRUE(found_anywhere_by(so_far->records[i], view.search)) << so_far->records[i].text;
    EXPECT_EQ(so_far->records[i].id, whole->records[i].id) << "not the whole page's row " << i;
  }
}

TEST_F(LibraryPagesTest, TheStarredViewAndFileNamesAreReadThroughTheirOwnIndexes) {
  const auto plan = [&](const std::string& sql) {
    auto statement = db_->prepare("EXPLAIN QUERY PLAN " + sql);
    EXPECT_TRUE(statement.has_value());
    std::string details;
    while (statement && statement->step().value_or(false)) details += statement->text(3).value_or("") + "\n";
    return details;
  };
  EXPECT_NE(plan("SELECT id FROM transcriptions WHERE is_favorite != 0 ORDER BY created_at DESC, id DESC LIMIT 50")
                .find("idx_transcriptions_starred"),
            std::string::npos);
  EXPECT_NE(plan("SELECT rowid, source FROM transcriptions WHERE substr(source, 1, 5) = 'file:'")
                .find("idx_transcriptions_imported"),
            std::string::npos);
}

}  // namespace
}  // namespace ferrowhistle::library
