// A row that cannot be read whole (a value of the wrong kind in any column the Library reads) is
// listed, found and exported with what can be read, and never stops the list, a search or an
// export.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "services/database/lenient_rows.h"
#include "services/database/row_readers.h"
#include "services/library/history.h"
#include "services/library/library_pages.h"
#include "services/library/search.h"
#include "services/record_exports/record_exports.h"
#include "support/database_fixture.h"
#include "support/platform/memory_shell.h"

namespace ferrowhistle::record_exports {
namespace {

namespace fs = std::filesystem;
using database::testing::exec;
using database::testing::TempFolder;

std::string file_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

class DamagedRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(downloads());
    slot_ = std::make_shared<DatabaseSlot::element_type>(
        std::shared_ptr<database::Database>(database::testing::open_fresh(temp_.path() / "library.db")));
    for (int i = 0; i < 3; ++i) {
      exec(db(),
           "INSERT INTO transcriptions (id, text, source, duration_ms, audio_length_secs, created_at, "
           "updated_at, is_favorite, tags, target_app) VALUES ('row-" +
               std::to_string(i) + "', 'hail damage report " + std::to_string(i) +
               "', 'microphone', 4000, 2.5, '2025-01-0" + std::to_string(i + 1) +
               "T10:00:00+00:00', '2025-01-01T10:00:00+00:00', 1, '[\"a\"]', 'Mail')");
    }
  }

  fs::path downloads() const { return temp_.path() / "Downloads"; }
  database::Database& db() { return **slot_->lock(); }

  std::vector<std::string> ids(const database::Result<std::vector<database::TranscriptionRecord>>& records,
                               std::string_view what) {
    EXPECT_TRUE(records.has_value()) << what << ": " << records.error().display();
    std::vector<std::string> found;
    if (records)
      for (const auto& r : *records) found.push_back(r.id);
    std::sort(found.begin(), found.end());
    return found;
  }

  TempFolder temp_;
  DatabaseSlot slot_;
  ExportControl control_;
  platform::MemoryShell shell_;
};

TEST_F(DamagedRowTest, IsListedFoundAndExportedWithWhatCanBeRead) {
  // Each column the Library reads, given a value of another kind in row-1.
  // Each column the Library reads, given a value of another kind in row-1. A column of text takes
  // a number as its text, so bytes (a BLOB) are what damages it.
  const struct {
    const char* column;
    const char* value;
  } damages[] = {
      {"id", "x'3132'"},
      {"text", "x'ff00'"},
      {"source", "x'6d6963'"},
      {"duration_ms", "'4 s'"},
      {"audio_length_secs", "'long'"},
      {"created_at", "x'32303235'"},
      {"updated_at", "x'31'"},
      {"is_favorite", "x'01'"},
      {"tags", "x'5b5d'"},
      {"target_app", "x'00ff'"},
  };
  // An id stored as bytes cannot be read: the row is listed without one.
  const std::vector<std::string> all = {"", "row-0", "row-2"};
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.column);
    exec(db(), "SAVEPOINT damage");
    exec(db(),
         std::string("UPDATE transcriptions SET ") + damage.column + " = " + damage.value + " WHERE id = 'row-1'");
    {
      auto strict =
          db().prepare(fmt::format("SELECT {} FROM transcriptions WHERE rowid = 2", database::kTranscriptionColumns));
      ASSERT_TRUE(strict.has_value() && *strict->step());
      EXPECT_FALSE(database::read_transcription_row(*strict).has_value()) << "the row is damaged";
    }
    const auto expected =
        std::string(damage.column) == "id" ? all : std::vector<std::string>{"row-0", "row-1", "row-2"};
    {
      EXPECT_EQ(ids(library::get_recent_transcriptions(db(), 50), "history"), expected);
      EXPECT_EQ(ids(library::library_page(db(), {"", false}, std::nullopt, 50), "list"), expected);
      EXPECT_EQ(ids(library::library_page(db(), {"", true}, std::nullopt, 50), "starred"), expected);
      EXPECT_EQ(ids(library::library_page(db(), {"report", true}, std::nullopt, 50), "starred search").size(),
                std::string(damage.column) == "text" ? 2u : 3u);
      const auto found = ids(library::library_page(db(), {"damage", false}, std::nullopt, 50), "search");
      EXPECT_EQ(found.size(), std::string(damage.column) == "text" ? 2u : 3u);
      EXPECT_EQ(ids(library::search_transcriptions(db(), "report", 50), "ranked search").size(),
                std::string(damage.column) == "text" ? 2u : 3u);
      const auto dates = *read_date_pattern(nlohmann::json::parse(R"({"parts":[{"field":"year"}],"hourCycle":"h23"})"));
      for (const LibraryFormat format : {LibraryFormat::Text, LibraryFormat::Markdown, LibraryFormat::Json,
                                         LibraryFormat::SubRip, LibraryFormat::WebVtt}) {
        const fs::path file = downloads() / "library.txt";
        auto outcome = export_library(slot_, control_, shell_, {file, std::vector<fs::path>{downloads()}},
                                      {format, {"", false}, dates, "now"});
        ASSERT_TRUE(outcome.has_value()) << outcome.error();
        EXPECT_EQ(outcome->written, 3u);
        EXPECT_FALSE(file_text(file).empty());
      }
    }
    exec(db(), "ROLLBACK TO damage");
    exec(db(), "RELEASE damage");
  }
}

}  // namespace
}  // namespace ferrowhistle::record_exports
