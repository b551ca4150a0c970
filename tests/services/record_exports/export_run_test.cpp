// Exports the core writes from the database into the chosen file: a library larger than the old
// limit on a page's file content streams through in small pieces and reads back equal; a cancel or
// a failure part way leaves nothing under the chosen name and says what happened.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "services/library/history.h"
#include "services/record_exports/record_exports.h"
#include "support/database_fixture.h"
#include "support/peak_memory.h"
#include "support/platform/memory_shell.h"
#include "util/file_sentences.h"

namespace ferrowhistle::record_exports {
namespace {

namespace fs = std::filesystem;
using database::testing::exec;
using database::testing::TempFolder;

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

DatePattern iso_like_dates() {
  auto pattern = read_date_pattern(nlohmann::json::parse(
      R"({"parts":[{"field":"year"},{"literal":"-"},{"field":"month","width":2},{"literal":"-"},{"field":"day","width":2}],)"
      R"("hourCycle":"h23"})"));
  return *pattern;
}

class RecordExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(downloads());
    slot_ = std::make_shared<DatabaseSlot::element_type>(
        std::shared_ptr<database::Database>(database::testing::open_fresh(temp_.path() / "library.db")));
    allowed_ = {downloads()};
  }

  fs::path downloads() const { return temp_.path() / "Downloads"; }
  database::Database& db() { return **slot_->lock(); }

  // Rows whose texts SQLite makes itself, so that the test never holds them: `rows` of about
  // `bytes` each, in words of a thousand characters (few words keep the full-text index quick), a
  // minute apart, plus a few ordinary ones.
  void add_long_rows(int rows, int bytes) {
    exec(db(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
                   ") INSERT INTO transcriptions (id, text, source, duration_ms, audio_length_secs, created_at, "
                   "updated_at, is_favorite, tags, target_app) SELECT printf('long-%03d', i), "
                   "printf('%d ', i) || replace(hex(zeroblob(" +
                   std::to_string(bytes / 1001) +
                   ")), '00', hex(zeroblob(500)) || ' '), 'microphone', 1000, 2.5, "
                   "printf('2025-01-01T12:%02d:00+00:00', i), '2025-01-01T00:00:00+00:00', i % 2, '[]', 'Mail' FROM n");
    for (int i = 0; i < 3; ++i) {
      exec(db(),
           "INSERT INTO transcriptions (id, text, source, duration_ms, audio_length_secs, created_at, updated_at) "
           "VALUES ('short-" +
               std::to_string(i) +
               "', 'water \"damage\" ' || char(9) || 'note', 'file:call.wav', 5, 1.0, "
               "'2024-06-0" +
               std::to_string(i + 1) + "T10:00:00+00:00', 'x')");
    }
  }

  std::expected<ExportOutcome, std::string> export_as(LibraryFormat format, const fs::path& file,
                                                      library::LibraryView view = {}) {
    return export_library(slot_, control_, shell_, {file, allowed_},
                          {format, std::move(view), iso_like_dates(), "now"});
  }

  TempFolder temp_;
  DatabaseSlot slot_;
  std::vector<fs::path> allowed_;
  ExportControl control_;
  platform::MemoryShell shell_;
};

TEST_F(RecordExportsTest, ALibraryLargerThanAPageCouldSendStreamsIntoItsFileAndReadsBackEqual) {
  constexpr int kLongRows = 30;
  constexpr int kBytes = 2'500'000;
  add_long_rows(kLongRows, kBytes);
  const fs::path file = downloads() / "everything.json";

  std::expected<ExportOutcome, std::string> outcome;
  const std::uint64_t growth = test::peak_growth([&] { outcome = export_as(LibraryFormat::Json, file); });
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(outcome->written, static_cast<std::uint64_t>(kLongRows + 3));
  EXPECT_FALSE(outcome->cancelled);
  EXPECT_GT(fs::file_size(file), std::uint64_t{64} << 20);
  // A few records' worth at a time, never the file.
  EXPECT_LT(growth, std::uint64_t{40} << 20) << "peak grew by " << (growth >> 20) << " MiB";

  const auto exported = nlohmann::json::parse(read_file(file));
  auto stored = library::get_recent_transcriptions(db(), -1);
  ASSERT_TRUE(stored.has_value());
  ASSERT_EQ(exported.size(), stored->size());
  for (std::size_t i = 0; i < stored->size(); ++i) {
    EXPECT_EQ(exported[i]["id"], (*stored)[i].id) << i;
    EXPECT_EQ(exported[i]["text"], (*stored)[i].text) << i;
    EXPECT_EQ(exported[i]["is_favorite"], (*stored)[i].is_favorite) << i;
  }
  const auto events = shell_.events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().name, "export-progress");
  EXPECT_EQ(events.back().payload, (nlohmann::ordered_json{{"done", kLongRows + 3}, {"total", kLongRows + 3}}));

  // The starred view and a search view: the same records the Library lists, in its order.
  const fs::path starred = downloads() / "starred.txt";
  ASSERT_TRUE(export_as(LibraryFormat::Text, starred, {"", true}).has_value());
  EXPECT_EQ(read_file(starred).substr(0, 17), "[2025-01-01]\n29 0");
  const fs::path found = downloads() / "call.md";
  auto searched = export_as(LibraryFormat::Markdown, found, {"CALL.w", false});
  ASSERT_TRUE(searched.has_value()) << searched.error();
  EXPECT_EQ(searched->written, 3u);  // found by the imported file's name
  EXPECT_NE(read_file(found).find("> 3 words | 1s | From call.wav\n\nwater \"damage\" \tnote"), std::string::npos);
}

TEST_F(RecordExportsTest, ACancelOrAFailurePartWayLeavesTheChosenNameAsItWas) {
  add_long_rows(8, 600'000);
  const fs::path file = downloads() / "library.txt";
  std::ofstream(file) << "previous export";
  const std::vector<std::string> before = folder_entries(downloads());

  // Cancelled after the first records: the outcome says so and no file is written.
  std::uint64_t seen = 0;
  auto cancelled =
      run_export(control_, shell_, file, allowed_, 10, [&](ExportSink& sink) -> std::expected<void, std::string> {
        for (int i = 0; i < 10; ++i) {
          if (!sink.put(std::string(100'000, 'x'))) return {};
          sink.record_done();
          if (++seen == 3) control_.request_cancel();
        }
        return {};
      });
  ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
  EXPECT_TRUE(cancelled->cancelled);
  EXPECT_EQ(cancelled->written, 3u);
  EXPECT_EQ(read_file(file), "previous export");

  // The disk refuses part way (files may not grow past 1 MiB for a moment).
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 1 << 20;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto refused = export_as(LibraryFormat::Text, file);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), file_sentences::kNoRoom);

  // The library goes away part way.
  auto lost = run_export(control_, shell_, file, allowed_, std::nullopt,
                         [](ExportSink& sink) -> std::expected<void, std::string> {
                           sink.put("[");
                           return std::unexpected("Database not initialized");
                         });
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error(), "The export stopped: Database not initialized. Nothing was saved.");
  EXPECT_EQ(read_file(file), "previous export");
  EXPECT_EQ(folder_entries(downloads()), before);

  // A later export is not cancelled by the earlier request, and replaces the old file whole.
  ASSERT_TRUE(export_as(LibraryFormat::Text, file).has_value());
  EXPECT_EQ(read_file(file).substr(0, 15), "[2025-01-01]\n8 ");
}

TEST_F(RecordExportsTest, OneExportAtATimeAndOnlyWhereExportsGo) {
  add_long_rows(1, 60);
  auto second = run_export(control_, shell_, downloads() / "a.txt", allowed_, 1,
                           [&](ExportSink&) -> std::expected<void, std::string> {
                             auto inner = export_as(LibraryFormat::Text, downloads() / "b.txt");
                             EXPECT_EQ(inner, std::unexpected(std::string(kExportRunning)));
                             return {};
                           });
  EXPECT_TRUE(second.has_value());
  EXPECT_EQ(export_as(LibraryFormat::Text, temp_.path() / "home.txt").error(),
            "Save the export in your Downloads, Desktop or Documents folder.");
  EXPECT_EQ(export_as(LibraryFormat::Text, downloads() / "library.pdf").error(),
            "Exports must be saved as a .json, .csv, .txt, .md, .srt or .vtt file.");
  EXPECT_FALSE(fs::exists(temp_.path() / "home.txt"));
  EXPECT_FALSE(fs::exists(downloads() / "b.txt"));
}

}  // namespace
}  // namespace ferrowhistle::record_exports
