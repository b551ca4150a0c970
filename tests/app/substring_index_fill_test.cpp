// The program's filling of an older library's search indexes in the background, with takes saved
// while it runs: each save is done while the fill goes on, its row is found by text inside its
// words before the index holds it, damaged rows are counted throughout, and the indexes end
// complete and whole. The main connection leaves the log's checkpoints to the fill meanwhile, and
// the log stays short. Another program's write to the file holds the fill only while it lasts.
#include "app/substring_index_fill.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "core/task_runtime.h"
#include "services/library/history.h"
#include "services/library/library_pages.h"
#include "services/library/substring_index.h"
#include "support/database_fixture.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "util/time_text.h"

namespace ferrowhistle {
namespace {

using database::testing::exec;
using namespace std::chrono_literals;

constexpr int kRows = 100'000;

database::TranscriptionRecord take(std::string id, std::string text, std::chrono::minutes ago) {
  database::TranscriptionRecord r;
  r.id = std::move(id);
  r.text = std::move(text);
  r.source = "microphone";
  r.duration_ms = 1000;
  r.audio_length_secs = 1.0;
  r.created_at = time_text::rfc3339_utc(
      std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() - ago));
  r.updated_at = r.created_at;
  return r;
}

// Whether the condition, read under the database lock, comes true within `limit`.
bool eventually(const DatabaseSlot& slot, std::chrono::seconds limit,
                const std::function<bool(database::Database&)>& holds) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      auto db = slot->lock();
      if (holds(**db)) return true;
    }
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

std::vector<std::string> found(database::Database& db, const std::string& search) {
  auto page = library::library_page(db, {search, false}, std::nullopt, 50);
  EXPECT_TRUE(page.has_value()) << page.error().display();
  std::vector<std::string> ids;
  if (page)
    for (const auto& r : *page) ids.push_back(r.id);
  return ids;
}

TEST(SubstringIndexFillTest, TakesSavedDuringTheFillAreDoneMeanwhileAndFoundInsideTheirWords) {
  database::testing::TempFolder folder;
  auto opened = database::testing::open_fresh(folder.path() / "ferrowhistle.db");
  // A library as the previous release left it: rows, and indexes that hold none of them.
  exec(*opened, "UPDATE transcriptions_substring_filled SET upto = -9223372036854775808");
  exec(*opened, "UPDATE transcriptions_short_filled SET upto = -9223372036854775808");
  exec(*opened, "UPDATE transcriptions_unreadable_filled SET upto = -9223372036854775808");
  exec(*opened, "DROP INDEX idx_transcriptions_unreadable");
  {
    auto upserter = library::TranscriptionUpserter::prepare(*opened);
    ASSERT_TRUE(upserter.has_value());
    exec(*opened, "BEGIN");
    for (int i = 0; i < kRows; ++i) {
      const std::string text = "claim " + std::to_string(i) + " water damage to the roof, adjuster notes";
      ASSERT_TRUE(upserter->upsert(take("row-" + std::to_string(i), text, std::chrono::minutes(10 * i + 60))));
    }
    exec(*opened, "COMMIT");
  }
  // Two rows another program damaged, one near each end.
  exec(*opened, "UPDATE transcriptions SET duration_ms = 'long' WHERE id IN ('row-10', 'row-99990')");
  // The log's file keeps the size it grew to: from here on, the fill's.
  exec(*opened, "PRAGMA wal_checkpoint(TRUNCATE)");
  const DatabaseSlot slot = std::make_shared<DatabaseSlot::element_type>(std::move(opened));
  TaskRuntime runtime(1, 2);
  fill_substring_index_in_background(slot, runtime);
  ASSERT_TRUE(eventually(slot, 60s, [](database::Database& db) {
    return *library::text_index_filled_upto(db, library::TextIndex::Substring) > 0;
  })) << "the first slice";

  for (int i = 0; i < 3; ++i) {
    const std::string id = "take-" + std::to_string(i);
    auto db = slot->lock();
    ASSERT_TRUE(library::upsert_transcription(**db, take(id, "Spoke with Mr. Zanzibarian about the hail", 0min)));
    EXPECT_FALSE(*library::search_indexes_complete(**db)) << "saved once the fill was over";
    const auto upto = library::text_index_filled_upto(**db, library::TextIndex::Substring);
    ASSERT_TRUE(upto.has_value());
    EXPECT_TRUE(upto->has_value()) << "the index of three characters was complete";
    EXPECT_EQ(found(**db, "anzibar").size(), static_cast<std::size_t>(i + 1)) << id;
    EXPECT_EQ(found(**db, "99873 wat"), std::vector<std::string>{"row-99873"});
    EXPECT_EQ(*library::count_unreadable_transcriptions(**db), 2);
    EXPECT_EQ(database::testing::scalar(**db, "PRAGMA wal_autocheckpoint"), 0) << "checkpoints on the main connection";
  }

  ASSERT_TRUE(eventually(slot, 600s, [](database::Database& db) { return *library::search_indexes_complete(db); }));
  runtime.stop();
  auto filled = slot->lock();
  EXPECT_EQ(database::testing::scalar(**filled, "PRAGMA wal_autocheckpoint"), 1000);
  // The fill writes about 80 MB through the log, which is copied into the file as it goes: it
  // starts again from its beginning rather than growing.
  EXPECT_LT(std::filesystem::file_size(folder.path() / "ferrowhistle.db-wal"), 40u << 20);
  EXPECT_EQ(found(**filled, "anzibar"), (std::vector<std::string>{"take-2", "take-1", "take-0"}));
  EXPECT_EQ(found(**filled, "99873 wat"), std::vector<std::string>{"row-99873"});
  EXPECT_EQ(found(**filled, "zq"), std::vector<std::string>{});
  EXPECT_EQ(*library::count_unreadable_transcriptions(**filled), 2);
  EXPECT_EQ(database::testing::scalar(**filled, "SELECT COUNT(*) FROM transcriptions_unreadable"), 2);
  for (const std::string index : {"transcriptions_substring", "transcriptions_short"}) {
    exec(**filled, "INSERT INTO " + index + "(" + index + ", rank) VALUES ('integrity-check', 1)");
    // The indexes merge their parts as usual again, as a library closed during the fill is left.
    EXPECT_EQ(database::testing::scalar(
                  **filled, "SELECT coalesce((SELECT v FROM " + index + "_config WHERE k = 'automerge'), 4)"),
              4)
        << index;
  }
}

TEST(SubstringIndexFillTest, AnotherProgramsWriteHoldsTheFillOnlyWhileItLasts) {
  database::testing::TempFolder folder;
  const auto file = folder.path() / "ferrowhistle.db";
  auto opened = database::testing::open_fresh(file);
  for (const std::string part : {"substring", "short", "unreadable"}) {
    exec(*opened, "UPDATE transcriptions_" + part + "_filled SET upto = -9223372036854775808");
  }
  {
    auto upserter = library::TranscriptionUpserter::prepare(*opened);
    ASSERT_TRUE(upserter.has_value());
    exec(*opened, "BEGIN");
    for (int i = 0; i < 2'000; ++i) {
      ASSERT_TRUE(upserter->upsert(take("row-" + std::to_string(i), "claim " + std::to_string(i) + " hail damage",
                                        std::chrono::minutes(i + 60))));
    }
    exec(*opened, "COMMIT");
  }
  // Another program (a shell on the file) is in the middle of a write as the fill begins: the
  // fill's first slice waits for it as long as the connection waits, then meets a busy file.
  auto other = database::Database::open(file);
  ASSERT_TRUE(other.has_value()) << other.error().display();
  exec(**other, "BEGIN IMMEDIATE");
  exec(**other, "INSERT OR REPLACE INTO fw_meta (key, value) VALUES ('another_program', '1')");

  testing::LogCapture log;
  const DatabaseSlot slot = std::make_shared<DatabaseSlot::element_type>(std::move(opened));
  TaskRuntime runtime(1, 2);
  fill_substring_index_in_background(slot, runtime);
  ASSERT_TRUE(testing::eventually([&] { return log.count_containing("database is locked") > 0; }, 60s)) << log.text();
  exec(**other, "COMMIT");

  // The fill goes on from its mark once that write has ended.
  EXPECT_TRUE(eventually(slot, 120s, [](database::Database& db) { return *library::search_indexes_complete(db); }))
      << log.text();
  runtime.stop();
  auto filled = slot->lock();
  EXPECT_EQ(found(**filled, "aim 1999 ha"), std::vector<std::string>{"row-1999"});
  EXPECT_EQ(database::testing::scalar(**filled, "PRAGMA wal_autocheckpoint"), 1000) << "checkpoints handed back";
}

}  // namespace
}  // namespace ferrowhistle
