// Search ranks with fw_bm25_top, which skips the row length of rows that cannot reach the first
// `limit`. Its answers are compared with FTS5's own bm25() order on a library full of ties: few
// distinct words, so many rows share a score.
#include <gtest/gtest.h>

#include <random>

#include "library_fixture.h"
#include "services/database/search_rank.h"
#include "services/library/search.h"

namespace ferrowhistle::library {
namespace {

using database::testing::scalar;

class SearchRankTest : public testing::LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    const char* words[] = {"claim", "water",  "roof",    "hail",       "damage",   "don't",
                           "the",   "policy", "inspect", "inspection", "adjuster", "rare"};
    std::mt19937 random(11);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    ASSERT_TRUE(db_->execute("BEGIN"));
    for (int i = 0; i < 3000; ++i) {
      std::string text;
      for (int n = pick(1, 30); n > 0; --n) {
        if (!text.empty()) text += pick(0, 9) == 0 ? ", " : " ";
        text += words[pick(0, i % 97 == 0 ? 11 : 10)];
      }
      save(record("r" + std::to_string(i), text, "2024-01-01T00:00:00+00:00"));
    }
    ASSERT_TRUE(db_->execute("COMMIT"));
  }

  // The ids in bm25() order, as search ranked before.
  std::vector<std::string> by_bm25(const std::string& text, std::int64_t limit) {
    auto statement = db_->prepare(
        "SELECT t.id FROM transcriptions t JOIN transcriptions_fts fts ON t.rowid = fts.rowid "
        "WHERE transcriptions_fts MATCH ?1 ORDER BY rank LIMIT ?2");
    EXPECT_TRUE(statement->bind_text(1, fts_query_from_text(text)));
    EXPECT_TRUE(statement->bind_int64(2, limit));
    std::vector<std::string> ids;
    while (*statement->step()) ids.push_back(*statement->text(0));
    return ids;
  }

  std::vector<std::string> searched(const std::string& text, std::int32_t limit) {
    auto found = search_transcriptions(*db_, text, limit);
    EXPECT_TRUE(found.has_value()) << text;
    std::vector<std::string> ids;
    for (const auto& r : found.value_or(std::vector<database::TranscriptionRecord>{})) ids.push_back(r.id);
    return ids;
  }
};

TEST_F(SearchRankTest, SameRowsInTheSameOrderAsBm25) {
  const char* queries[] = {
      "claim", "the",           "rare",          "hail damage",     "\"water damage\"",   "insp*",
      "don't", "roof hail the", "claim OR rare", "policy NOT roof", "NEAR(hail roof, 2)", "inspection",
      "zzz"};
  for (const char* query : queries) {
    for (std::int32_t limit : {1, 5, 50, 400, 0, -1}) {
      EXPECT_EQ(searched(query, limit), by_bm25(query, limit)) << query << " limit " << limit;
    }
  }
}

TEST_F(SearchRankTest, EveryKeptRowHasBm25sExactScore) {
  for (const char* query : {"claim", "hail damage", "insp*", "\"don\" \"t\"", "claim OR rare"}) {
    // k below 1 keeps every row.
    EXPECT_EQ(scalar(*db_, std::string("SELECT COUNT(*) FROM transcriptions_fts WHERE transcriptions_fts MATCH '") +
                               query + "' AND fw_bm25_top(transcriptions_fts, 0) IS NOT bm25(transcriptions_fts)"),
              0)
        << query;
    // With k 10, the rows left out are scored 1.0 and the others exactly.
    const std::string kept = std::string(
                                 "SELECT COUNT(*) FROM (SELECT fw_bm25_top(transcriptions_fts, 10) AS s, "
                                 "bm25(transcriptions_fts) AS b FROM transcriptions_fts WHERE "
                                 "transcriptions_fts MATCH '") +
                             query + "') WHERE ";
    EXPECT_EQ(scalar(*db_, kept + "s != b AND s != " + std::to_string(database::kOutsideTopScore)), 0) << query;
    EXPECT_GE(scalar(*db_, kept + "s = b"), std::min<std::int64_t>(10, scalar(*db_, kept + "1")));
  }
}

}  // namespace
}  // namespace ferrowhistle::library
