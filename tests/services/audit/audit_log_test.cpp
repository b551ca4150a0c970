/*
 * Runs the audit log against a fresh database file for each fixture test. Entries are appended
 * through write_audit_entry, which links each checksum to the one before; tests then alter rows
 * with plain SQL and ask the chain check, the listing or the statistics what they see. Two tests
 * move the database into an AppState to reach append_audit_entry, which also resolves the edition,
 * and from then on the fixture's own helpers can't be used. The remaining tests cover edition
 * resolution and the operating system text stored with each entry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <regex>

#include "platform/os_version.h"
#include "services/app_state/app_state.h"
#include "services/audit/audit_log.h"
#include "services/audit/audit_writer.h"
#include "services/audit/edition_state.h"
#include "support/database_fixture.h"
#include "util/json_text.h"

namespace ferrowhistle::audit {
namespace {

using database::testing::exec;
using database::testing::LogCapture;
using database::testing::scalar;
using database::testing::TempFolder;
using database::testing::texts;

class AuditLogTest : public ::testing::Test {
 protected:
  void SetUp() override { db_ = database::testing::open_fresh(temp_.path() / "ferrowhistle.db"); }

  // Appends one entry and returns it as the log reports it. The check is EXPECT because ASSERT
  // can't be used in a function that returns a value, so a failed write continues with an empty
  // entry. The streamed error() is evaluated only when the check fails, which matters because a
  // successful result has no error to read.
  AuditLogEntry write(std::string event_type, std::string source, std::optional<double> duration,
                      std::optional<std::int64_t> words, std::string edition = "insurance") {
    auto entry = write_audit_entry(
        *db_, AuditEvent{std::move(event_type), std::move(edition), std::move(source), duration, words});
    EXPECT_TRUE(entry.has_value()) << entry.error().display();
    return entry.value_or(AuditLogEntry{});
  }
  // Two layers are unpacked here: the outer result says whether the rows could be read, the inner
  // optional whether a break was found. A read failure also returns nullopt, which looks like an
  // intact chain, but the test has already been marked as failed by then.
  std::optional<ChainBreak> chain_break() {
    auto broken = find_chain_break(*db_);
    EXPECT_TRUE(broken.has_value()) << broken.error().display();
    return broken.value_or(std::nullopt);
  }
  std::vector<AuditLogEntry> listed(std::optional<std::int64_t> limit) {
    auto entries = list_recent_audit_entries(*db_, limit);
    EXPECT_TRUE(entries.has_value()) << entries.error().display();
    return entries.value_or(std::vector<AuditLogEntry>{});
  }

  // Must stay declared before db_: members are destroyed in reverse order, so the database goes
  // before the folder that holds its file.
  TempFolder temp_;
  std::unique_ptr<database::Database> db_;
};

// The version the build defines once, in the project line of the top CMakeLists.txt.
std::string project_version() {
  std::ifstream file(std::string(FW_SOURCE_DIR) + "/CMakeLists.txt");
  // Needs a name and must outlive found, whose matches are iterators into it; the return copies
  // group 1 into a new string. If the file can't be opened the text is empty, and the result is
  // "not found", which fails the comparison with the entry's version.
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::smatch found;
  if (!std::regex_search(text, found, std::regex(R"(project\(ferrowhistle VERSION ([0-9.]+))"))) return "not found";
  return found[1];
}

TEST_F(AuditLogTest, EntriesChainFromGenesisWithTheirFixedValues) {
  const AuditLogEntry first = write("engine_init", "none", std::nullopt, std::nullopt);
  // The 4 that opens the third group is the UUID version, and 8, 9, a or b at the start of the
  // fourth is its variant. regex_match requires the whole string to fit.
  EXPECT_TRUE(
      std::regex_match(first.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << first.id;
  // The fraction is either absent or exactly 3, 6 or 9 digits long, and the offset is written as
  // +00:00, not Z.
  EXPECT_TRUE(std::regex_match(first.created_at,
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
      << first.created_at;
  EXPECT_EQ(first.engine, "local-speech-engine");
  EXPECT_EQ(first.model_path, "local-only");
  EXPECT_EQ(first.network_status, "audio_and_text_local");
  EXPECT_EQ(first.app_version, project_version());
  EXPECT_EQ(first.os_version, platform::os_version_text());
  // Recomputing from the returned entry shows that it carries the same values that were hashed.
  // The first entry in an empty table links to the word genesis.
  EXPECT_EQ(first.checksum, entry_checksum("genesis", hashed_fields(first)));

  const AuditLogEntry second = write("transcription_complete", "microphone", 3.0, 12);
  EXPECT_EQ(second.checksum, entry_checksum(first.checksum, hashed_fields(second)));
  // quote() tells SQL NULL from a number and 3.0 from 3, so this pins the storage types as well as
  // the values.
  EXPECT_EQ(texts(*db_,
                  "SELECT seq || ':' || quote(audio_duration_secs) || ':' || quote(word_count) FROM audit_log "
                  "ORDER BY seq"),
            (std::vector<std::string>{"1:NULL:NULL", "2:3.0:12"}));

  // The stored rows read back as written (the listing is newest first).
  auto stored = listed(std::nullopt);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0], second);
  EXPECT_EQ(stored[1], first);
  EXPECT_TRUE(*check_audit_chain(*db_));
}

TEST_F(AuditLogTest, QuotedSourcesAreEscapedOnlyInTheHash) {
  const AuditLogEntry entry = write("file_import", "file:a \"b\"\\c.wav", 1.5, 3);
  EXPECT_EQ(texts(*db_, "SELECT audio_source FROM audit_log"), std::vector<std::string>{"file:a \"b\"\\c.wav"});
  // Only the middle of the text is searched for, as the id and the timestamp change on every run.
  EXPECT_NE(hash_text("genesis", hashed_fields(entry)).find("|\"file:a \\\"b\\\"\\\\c.wav\"|Some(1.5)|3|"),
            std::string::npos);
  EXPECT_TRUE(*check_audit_chain(*db_));
}

TEST_F(AuditLogTest, ANaNDurationIsStoredAndHashedAsAbsent) {
  // SQLite stores a NaN as NULL, so the hash has to use None as well; hashing Some(NaN) would make
  // the chain check fail once the row is read back. Infinity survives storage and keeps its own
  // form.
  write("transcription_complete", "microphone", std::numeric_limits<double>::quiet_NaN(), 4);
  write("transcription_complete", "microphone", std::numeric_limits<double>::infinity(), 4);
  EXPECT_EQ(texts(*db_, "SELECT quote(audio_duration_secs) FROM audit_log ORDER BY seq"),
            (std::vector<std::string>{"NULL", "Inf"}));
  EXPECT_TRUE(*check_audit_chain(*db_));
}

TEST_F(AuditLogTest, TamperingIsFoundAtTheChangedRow) {
  write("engine_init", "none", std::nullopt, std::nullopt);
  const AuditLogEntry middle = write("transcription_complete", "microphone", 2.0, 5);
  const AuditLogEntry newest = write("transcription_complete", "system_hotkey", 4.0, 9);
  ASSERT_FALSE(chain_break().has_value());

  // Each change hits the middle row, so a break has intact neighbours on both sides. An empty undo
  // marks a change that must go unnoticed: 2 and 2.0 both hash as Some(2.0). Setting the word
  // count to NULL is noticed because it hashes as 0 where 5 was hashed.
  const struct {
    std::string change;
    std::string undo;
  } changes[] = {
      {"UPDATE audit_log SET audio_source = 'file:x.wav' WHERE id = '" + middle.id + "'",
       "UPDATE audit_log SET audio_source = 'microphone' WHERE id = '" + middle.id + "'"},
      {"UPDATE audit_log SET word_count = 6 WHERE id = '" + middle.id + "'",
       "UPDATE audit_log SET word_count = 5 WHERE id = '" + middle.id + "'"},
      {"UPDATE audit_log SET word_count = NULL WHERE id = '" + middle.id + "'",
       "UPDATE audit_log SET word_count = 5 WHERE id = '" + middle.id + "'"},
      {"UPDATE audit_log SET audio_duration_secs = 2 WHERE id = '" + middle.id + "'", ""},  // 2 and 2.0 hash alike
      {"UPDATE audit_log SET checksum = '" + std::string(64, '0') + "' WHERE id = '" + middle.id + "'",
       "UPDATE audit_log SET checksum = '" + middle.checksum + "' WHERE id = '" + middle.id + "'"},
      {"UPDATE audit_log SET engine = 'other' WHERE id = '" + middle.id + "'",
       "UPDATE audit_log SET engine = 'local-speech-engine' WHERE id = '" + middle.id + "'"},
  };
  for (const auto& c : changes) {
    exec(*db_, c.change);
    const auto broken = chain_break();
    if (c.undo.empty()) {
      EXPECT_FALSE(broken.has_value()) << c.change;
      continue;
    }
    ASSERT_TRUE(broken.has_value()) << c.change;
    // Even a replaced checksum is reported at its own row, since the stored value is compared with
    // the recomputed one before it serves as the link for the next row.
    EXPECT_EQ(broken->entry_id, middle.id) << c.change;
    // The chain must be whole again before the next round, or that round would report this change
    // instead of its own.
    exec(*db_, c.undo);
    EXPECT_FALSE(chain_break().has_value()) << c.undo;
  }

  {
    // The block limits the capture to this one check. Here a break is a false answer plus a log
    // line, unlike a row that can't be read, which gives an error.
    LogCapture log;
    exec(*db_, "UPDATE audit_log SET edition = 'legal' WHERE id = '" + middle.id + "'");
    EXPECT_FALSE(*check_audit_chain(*db_));
    EXPECT_EQ(log.count_containing("Audit chain broken at entry " + middle.id + ": expected "), 1u);
    EXPECT_EQ(log.count_containing(", got " + middle.checksum), 1u);
    EXPECT_EQ(log.count_containing(newest.id), 0u);  // the check stops at the first break
    exec(*db_, "UPDATE audit_log SET edition = 'insurance' WHERE id = '" + middle.id + "'");
  }

  // The newest entry was hashed over the middle one's checksum but now follows the first entry, so
  // its recomputed checksum differs.
  exec(*db_, "DELETE FROM audit_log WHERE id = '" + middle.id + "'");  // a gap breaks the next entry
  ASSERT_TRUE(chain_break().has_value());
  EXPECT_EQ(chain_break()->entry_id, newest.id);
  exec(*db_, "DELETE FROM audit_log WHERE id = '" + newest.id + "'");  // a cut-off tail leaves a valid chain
  EXPECT_TRUE(*check_audit_chain(*db_));
}

TEST_F(AuditLogTest, RowsWithEqualSeqFollowRowidOrder) {
  const AuditLogEntry first = write("engine_init", "none", std::nullopt, std::nullopt);
  const AuditLogEntry second = write("transcription_complete", "microphone", 1.0, 1);
  // With both rows at 7, rowid alone decides their order. The check, the append and the listing
  // must agree on that tie-break: the next entry links to the second row, and the newest-first
  // listing ends with the first.
  exec(*db_, "UPDATE audit_log SET seq = 7");
  EXPECT_TRUE(*check_audit_chain(*db_));
  const AuditLogEntry third = write("transcription_complete", "microphone", 1.0, 2);
  EXPECT_EQ(third.checksum, entry_checksum(second.checksum, hashed_fields(third)));
  // A new entry takes the highest seq plus one, here 7 + 1, not the row count plus one.
  EXPECT_EQ(scalar(*db_, "SELECT MAX(seq) FROM audit_log"), 8);
  EXPECT_TRUE(*check_audit_chain(*db_));
  EXPECT_EQ(listed(std::nullopt).back().id, first.id);
}

TEST_F(AuditLogTest, AnUnreadablePreviousChecksumFailsTheAppendInsteadOfRestartingTheChain) {
  write("engine_init", "none", std::nullopt, std::nullopt);
  // The blob stands where text is expected, so reading the previous checksum fails. Treating that
  // as an empty table would start a second chain at genesis; instead the append fails and no row
  // is added.
  exec(*db_, "UPDATE audit_log SET checksum = X'FF00'");
  auto failed = write_audit_entry(*db_, AuditEvent{"transcription_complete", "insurance", "microphone", 1.0, 1});
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().display().rfind("Query error: ", 0), 0u);
  EXPECT_EQ(scalar(*db_, "SELECT COUNT(*) FROM audit_log"), 1);

  // The move leaves db_ null, so from here on queries go through the state's lock.
  auto state = AppState::create();
  state->db->set(std::move(db_));
  LogCapture log;
  EditionState editions;
  append_audit_entry(editions, state->db, "transcription_complete", "", "microphone", 1.0, 1);
  EXPECT_EQ(log.count_containing("Failed to write audit log entry: Query error: "), 1u);
  EXPECT_EQ(scalar(**state->db->lock(), "SELECT COUNT(*) FROM audit_log"), 1);
}

TEST_F(AuditLogTest, AppendWithoutADatabaseStillRecordsTheEdition) {
  auto state = AppState::create();
  EditionState editions;
  LogCapture log;
  // The edition is resolved before the database is looked up, so it is remembered although nothing
  // is stored. The surrounding spaces are trimmed.
  append_audit_entry(editions, state->db, "engine_init", " legal ", "none", std::nullopt, std::nullopt);
  EXPECT_TRUE(log.contains(spdlog::level::warn, "Audit: database not available, skipping audit log"));
  EXPECT_EQ(editions.current(), "legal");

  state->db->set(std::move(db_));
  // Auto, in any case, falls back to the remembered edition. The single row found afterwards shows
  // that the skipped entry was not kept for later.
  append_audit_entry(editions, state->db, "transcription_complete", "Auto", "microphone", 2.0, 3);
  EXPECT_EQ(texts(**state->db->lock(), "SELECT edition FROM audit_log"), std::vector<std::string>{"legal"});
}

TEST(EditionStateTest, Resolution) {
  EditionState editions;
  EXPECT_EQ(editions.current(), "general");
  // The steps share one EditionState, so their order matters: the fourth gives legal only because
  // the third set it. Blank text and the word auto keep the current edition, and trimming includes
  // the no-break and ideographic spaces. Anything else is taken as given with its case kept, and
  // autos is not auto.
  const struct {
    const char* given;
    const char* resolved;
    const char* current_after;
  } steps[] = {
      {"", "general", "general"},  {"auto", "general", "general"}, {" \u00a0legal\t", "legal", "legal"},
      {"AUTO", "legal", "legal"},  {"\u3000 ", "legal", "legal"},  {"Healthcare", "Healthcare", "Healthcare"},
      {"autos", "autos", "autos"},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(editions.resolve(step.given), step.resolved) << step.given;
    EXPECT_EQ(editions.current(), step.current_after) << step.given;
  }
}

TEST_F(AuditLogTest, ListingsAreMaskedNewestFirstWithTheirLimits) {
  // The rows are inserted directly because write_audit_entry would store the fixed engine and
  // path, leaving nothing to mask. Their checksums are placeholders, which the listing does not
  // verify.
  exec(*db_,
       "INSERT INTO audit_log (id, event_type, engine, edition, audio_source, audio_duration_secs, word_count, "
       "model_path, network_status, app_version, os_version, checksum, created_at, seq) VALUES "
       "('e1', 'engine_init', 'whisper-large', 'legal', 'none', NULL, NULL, '/models/a.bin', 'audio_and_text_local', "
       "'1.6.86', 'macOS 14.5', 'c1', '2024-01-01T00:00:00+00:00', 1), "
       "('e2', 'transcription_complete', 'whisper-large', 'legal', 'microphone', 2, 7, '/models/a.bin', "
       "'audio_and_text_local', '1.6.86', 'macOS 14.5', 'c2', '2024-01-02T00:00:00.25+00:00', 2)");
  auto entries = listed(std::nullopt);
  mask_audit_entries(entries);
  EXPECT_EQ(json_text::dump(nlohmann::ordered_json(entries)),
            "[{\"id\":\"e2\",\"event_type\":\"transcription_complete\",\"engine\":\"local-speech-engine\","
            "\"edition\":\"legal\",\"audio_source\":\"microphone\",\"audio_duration_secs\":2.0,\"word_count\":7,"
            "\"model_path\":\"local-only\",\"network_status\":\"audio_and_text_local\",\"app_version\":\"1.6.86\","
            "\"os_version\":\"macOS 14.5\",\"checksum\":\"c2\",\"created_at\":\"2024-01-02T00:00:00.25+00:00\"},"
            "{\"id\":\"e1\",\"event_type\":\"engine_init\",\"engine\":\"local-speech-engine\",\"edition\":\"legal\","
            "\"audio_source\":\"none\",\"audio_duration_secs\":null,\"word_count\":null,\"model_path\":\"local-only\","
            "\"network_status\":\"audio_and_text_local\",\"app_version\":\"1.6.86\",\"os_version\":\"macOS 14.5\","
            "\"checksum\":\"c1\",\"created_at\":\"2024-01-01T00:00:00+00:00\"}]");
  // Masking works on the listed copies; the table keeps its original values, which the checksums
  // are computed from.
  EXPECT_EQ(texts(*db_, "SELECT engine FROM audit_log"), (std::vector<std::string>{"whisper-large", "whisper-large"}));
  EXPECT_TRUE(listed(0).empty());
  EXPECT_EQ(listed(1).front().id, "e2");
  // A negative limit returns every row, while 0 returns none.
  EXPECT_EQ(listed(-1).size(), 2u);

  // One row with text in a number column fails the whole listing instead of being skipped. The
  // chain check also answers with an error, not with false, so unreadable data is not mistaken for
  // a broken chain.
  exec(*db_, "UPDATE audit_log SET word_count = 'many' WHERE id = 'e1'");
  EXPECT_FALSE(list_recent_audit_entries(*db_, std::nullopt).has_value());
  auto verified = check_audit_chain(*db_);
  ASSERT_FALSE(verified.has_value());
  EXPECT_EQ(verified.error().display().rfind("Query error: ", 0), 0u);
}

TEST_F(AuditLogTest, StatsSummariseTheStoredRows) {
  auto empty = compute_audit_stats(*db_);
  ASSERT_TRUE(empty.has_value());
  // With no rows the sums are zero, not null, the two timestamps are null, and an empty chain
  // counts as valid.
  EXPECT_EQ(json_text::dump(nlohmann::ordered_json(*empty)),
            "{\"total_events\":0,\"total_transcriptions\":0,\"total_audio_seconds\":0.0,\"total_words\":0,"
            "\"first_event\":null,\"last_event\":null,\"chain_valid\":true}");

  const AuditLogEntry first = write("engine_init", "none", std::nullopt, std::nullopt);
  write("transcription_complete", "microphone", 2.5, 10);
  const AuditLogEntry last = write("file_import", "file:a.wav", 60.0, 100);
  auto stats = compute_audit_stats(*db_);
  ASSERT_TRUE(stats.has_value());
  // Only transcription_complete counts as a transcription, but the sums cover every row: 2.5 +
  // 60.0 seconds and 10 + 100 words, with the engine_init row's NULLs adding nothing.
  EXPECT_EQ(*stats, (AuditStats{3, 1, 62.5, 110, first.created_at, last.created_at, true}));

  exec(*db_, "UPDATE audit_log SET word_count = 11 WHERE event_type = 'transcription_complete'");
  // A broken chain does not stop the statistics; they are still returned, with the flag cleared.
  EXPECT_FALSE(compute_audit_stats(*db_)->chain_valid);
}

TEST(OsVersionTest, ReleaseFileReading) {
  // The text is built from NAME and VERSION_ID, not PRETTY_NAME, which is why (bookworm) is
  // missing from the first result. Without a version the name stands alone. A blank name or a byte
  // that is not valid UTF-8 gives nullopt, even where a version is present.
  const struct {
    std::string content;
    std::optional<std::string> text;
  } cases[] = {
      {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n",
       "Debian GNU/Linux 12"},
      {"NAME=Fedora\nVERSION_ID=40\n", "Fedora 40"},
      {"NAME='Arch Linux'\nPRETTY_NAME=\"Arch Linux\"\n", "Arch Linux"},
      {"# comment\nNAME=\"My \\\"OS\\\"\"\n", "My \"OS\""},
      {"NAME=\"  \"\nVERSION_ID=1\n", std::nullopt},
      {"NAME=\"bad \xff\"\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::os_version_from_release(c.content), c.text) << c.content;
  // Whatever the host offers, the text stored with an entry must not be empty.
  EXPECT_FALSE(platform::os_version_text().empty());
}

}  // namespace
}  // namespace ferrowhistle::audit
