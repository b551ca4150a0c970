// Saving a finished transcription to a real database file: the record, the switch, a missing
// connection, a failing save (never reported as saved), the audit entry, and failures that end
// the shared transaction (neither write may be lost nor made twice).
#include "services/dictation/transcription_save.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "services/database/database.h"
#include "services/library/history.h"
#include "services/paste/paste_targets.h"
#include "services/storage/open_database.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace ferrowhistle::dictation {
namespace {

using ferrowhistle::testing::LogCapture;

class TranscriptionSaveTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(storage::LibraryOpener(state_->db).ensure(temp_.path())); }

  std::int64_t count(std::string_view sql) {
    auto db = state_->db->lock();
    return database::query_int64(**db, sql).value_or(-1);
  }
  void exec(std::string_view sql) {
    auto db = state_->db->lock();
    ASSERT_TRUE((*db)->execute(sql).has_value());
  }

  std::optional<std::string> save(bool auto_save) {
    return save_and_audit_transcription(editions_, state_->db, entry_, auto_save, kTranscriptionCompleteEvent, 3.5);
  }

  paste::PasteTargetState targets_;
  audit::EditionState editions_;
  const TranscriptionToSave entry_{"0b9ad1b8-6f5a-4f5e-9d3c-0a7f5c2f1e11",
                                   "Patient is stable today.",
                                   "microphone",
                                   812,
                                   3.5,
                                   std::nullopt,
                                   "dictation",
                                   &targets_};
  test::TempFolder temp_;
  std::unique_ptr<AppState> state_ = AppState::create();
  LogCapture log_;
};

TEST_F(TranscriptionSaveTest, SavesTheRecordWithTheRememberedTargetApplication) {
  paste::set_previous_app(paste::TargetApp{"TextEdit", 42}, targets_);
  EXPECT_EQ(save(true), std::nullopt);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 1);
  auto db = state_->db->lock();
  const auto rows = library::get_recent_transcriptions(**db, -1);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  const auto& row = rows->front();
  EXPECT_EQ(row.id, entry_.id);
  EXPECT_EQ(row.text, entry_.text);
  EXPECT_EQ(row.source, "microphone");
  EXPECT_EQ(row.duration_ms, 812);
  EXPECT_DOUBLE_EQ(row.audio_length_secs, 3.5);
  EXPECT_EQ(row.target_app, "TextEdit");
  EXPECT_EQ(row.created_at, row.updated_at);
  EXPECT_FALSE(row.is_favorite);
}

TEST_F(TranscriptionSaveTest, AutoSaveOffSavesNothingAndWarnsNothing) {
  EXPECT_EQ(save(false), std::nullopt);
  EXPECT_TRUE(log_.contains(spdlog::level::info, "Auto-save is off, not writing this dictation to history"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 1);
  state_->db->set(nullptr);
  EXPECT_EQ(save(false), std::nullopt);
}

// A library that could not be opened at start (damaged, not writable) and a disk with no room
// left: the take is never taken for saved, and the sentence says why.
TEST_F(TranscriptionSaveTest, NoLibraryOrAFullDiskAnswersItsSentence) {
  // SQLite answers a file at its page limit as it answers a full disk: the limit set where the
  // file is, and its free pages filled.
  exec("CREATE TABLE filler (b BLOB)");
  exec(fmt::format("PRAGMA max_page_count = {}", count("PRAGMA page_count") + 1));
  {
    auto db = state_->db->lock();
    int rows = 0;
    while ((*db)->execute("INSERT INTO filler VALUES (zeroblob(512))") && ++rows < 10'000) {
    }
    ASSERT_LT(rows, 10'000) << "the file never filled";
  }
  // A long take's text needs pages of its own.
  TranscriptionToSave long_take = entry_;
  for (int i = 0; i < 5'000; ++i) long_take.text += " The roof was inspected again.";
  EXPECT_EQ(save_and_audit_transcription(editions_, state_->db, long_take, true, kTranscriptionCompleteEvent, 3.5),
            std::string(kHistoryFullWarning));
  exec("DROP TABLE filler; PRAGMA max_page_count = 1073741823");
  EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions"), 0);

  state_->db->set(nullptr);
  EXPECT_EQ(save(true), std::string(kHistoryClosedWarning));
  EXPECT_TRUE(log_.contains(spdlog::level::warn, "Audit: database not available, skipping audit log"));
  EXPECT_TRUE(log_.contains(spdlog::level::err,
                            "Could not save transcription 0b9ad1b8-6f5a-4f5e-9d3c-0a7f5c2f1e11 to history: the library "
                            "is not open"));
}

TEST_F(TranscriptionSaveTest, AFailedSaveIsLoggedAsAnErrorAndAnsweredWithTheWarning) {
  exec("CREATE TRIGGER refuse BEFORE INSERT ON transcriptions BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  EXPECT_EQ(save(true), std::string(kHistoryNotSavedWarning));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 1);
  bool logged = false;
  for (const auto& line : log_.lines()) {
    logged |= line.level == spdlog::level::err && line.message.find("disk full") != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

TEST_F(TranscriptionSaveTest, TheAuditEntryCountsTheWordsOfTheText) {
  TranscriptionToSave entry = entry_;
  entry.source = "system_hotkey";
  entry.text = "  Patient  is\tstable ";
  (void)save_and_audit_transcription(editions_, state_->db, entry, true, kFileImportEvent, 2.25);
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE event_type = 'file_import' AND audio_source = "
                  "'system_hotkey' AND word_count = 3 AND audio_duration_secs = 2.25"),
            1);
}

// A trigger that refuses a row, either failing its statement (ABORT) or the whole transaction
// (ROLLBACK): the other row is still stored, once, and the answer says whether the record was.
TEST_F(TranscriptionSaveTest, ARefusedRowLosesNeitherTheOtherRowNorTheAnswer) {
  struct Case {
    std::string_view table;
    std::string_view how;
    bool record_saved;
  };
  for (const Case& refused : {Case{"transcriptions", "ABORT", false}, Case{"transcriptions", "ROLLBACK", false},
                              Case{"audit_log", "ABORT", true}, Case{"audit_log", "ROLLBACK", true}}) {
    SCOPED_TRACE(fmt::format("{} {}", refused.table, refused.how));
    exec("DELETE FROM transcriptions; DELETE FROM audit_log;");
    exec(fmt::format("CREATE TRIGGER refuse BEFORE INSERT ON {} BEGIN SELECT RAISE({}, 'disk full'); END;",
                     refused.table, refused.how));
    const auto answer = save(true);
    exec("DROP TRIGGER refuse");
    EXPECT_EQ(answer.has_value(), !refused.record_saved);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcriptions"), refused.record_saved ? 1 : 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), refused.record_saved ? 0 : 1);
    auto db = state_->db->lock();
    EXPECT_TRUE((*db)->autocommit());
  }
}

}  // namespace
}  // namespace ferrowhistle::dictation
