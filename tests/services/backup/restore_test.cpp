#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <random>

#include "services/app_state/app_state.h"
#include "services/backup/backup_payload.h"
#include "services/backup/backup_runs.h"
#include "services/backup/kept_preview.h"
#include "services/backup/restore.h"
#include "services/backup/restore_merge.h"
#include "services/database/database.h"
#include "services/database/records_json.h"
#include "services/library/history.h"
#include "services/voice_commands/command_store.h"
#include "support/database_fixture.h"
#include "support/hostile_paths.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/memory_search.h"
#include "support/peak_memory.h"
#include "support/platform/memory_secret_store.h"
#include "support/platform/memory_shell.h"
#include "support/sanitizer_slowdown.h"
#include "util/file_sentences.h"
#include "util/text_limits.h"

namespace ferrowhistle::backup {
namespace {

namespace fs = std::filesystem;

const std::string kNotABackup =
    "This file is not a Ferrowhistle backup; choose a .qzb file made by Export data or by automatic backup.";
using database::testing::exec;
using database::testing::scalar;
using database::testing::TempFolder;
using database::testing::texts;

database::TranscriptionRecord record(std::string id, std::string text, std::string updated_at) {
  return {std::move(id),         std::move(text), "dictation", 1200, 1.25, "2025-01-01T10:00:00+00:00",
          std::move(updated_at), false,           {"work"},    ""};
}

class Restore : public ::testing::Test {
 protected:
  void SetUp() override {
    places.secrets = &secrets;
    places.home = temp.path() / "home";
    places.app_data_folder = temp.path() / "data";
    places.key_lock_file = temp.path() / "key.lock";
    places.application_id = "com.ferrowhistle.insurance";
    fs::create_directories(*places.home);
    source = fresh_state("source.sqlite");
    target = fresh_state("target.sqlite");
  }

  std::unique_ptr<AppState> fresh_state(const std::string& name) {
    auto state = AppState::create();
    state->db->set(std::shared_ptr<database::Database>(database::testing::open_fresh(temp.path() / name)));
    return state;
  }

  database::Database& db(AppState& state) { return **state.db->lock(); }

  void fill_source() {
    auto& d = db(*source);
    ASSERT_TRUE(library::upsert_transcription(d, record("r1", "first words", "2025-01-01T10:00:00+00:00")));
    ASSERT_TRUE(library::upsert_transcription(d, record("r2", "second words", "2025-01-02T10:00:00+00:00")));
    exec(d, "INSERT INTO vocab_sets (name, active, created_at) VALUES ('Claims', 1, 'c')");
    exec(d,
         "INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, specialty, created_at, "
         "user_modified, vocab_set) VALUES ('u1', 'Subrogation', '[\"sub ro gation\"]', 'insurance', 1, 'general', "
         "'c', 1, 'Claims')");
    exec(d,
         "INSERT INTO expander_snippets (id, trigger, expansion, category, case_sensitive, enabled, created_at, "
         "spoken_name) VALUES ('s1', ';addr', '1 Main Street', 'general', 1, 1, 'c', 'my address')");
    exec(d,
         "INSERT INTO correction_candidates (original, corrected, occurrence_count, auto_added, created_at, "
         "updated_at) VALUES ('acme', 'ACME', 3, 0, '2025-01-01T00:00:00+00:00', '2025-01-01T00:00:00+00:00')");
    database::VoiceCommand command{"v1", "say hello", {database::TextStep{"hello"}}, true, "c", "c"};
    ASSERT_TRUE(voice_commands::upsert_voice_command(d, command));
  }

  fs::path make_backup() {
    auto made = create_backup(source->db, places);
    EXPECT_TRUE(made) << (made ? "" : made.error());
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(*places.home / "Ferrowhistle")) found.push_back(entry.path());
    EXPECT_EQ(found.size(), 1u);
    return found.front();
  }

  std::expected<nlohmann::ordered_json, std::string> restore(
      const fs::path& path, std::optional<std::string> password = std::nullopt,
      MachineKeyFiles machine_key_files = MachineKeyFiles::AskFirst) {
    return restore_backup(target->db, target->engine, shell, places, path, password, machine_key_files);
  }

  // Writes a file sealed with key the way the writer does, with the envelope given.
  fs::path seal(EncryptedBackup envelope, const Bytes& key, const std::string& plain, const std::string& name) {
    auto sealed = aes_gcm_seal(key, envelope.nonce, plain, backup_header_aad(envelope));
    EXPECT_TRUE(sealed);
    envelope.ciphertext = *sealed;
    const fs::path path = temp.path() / name;
    std::ofstream(path, std::ios::binary) << encode_encrypted_backup(envelope);
    return path;
  }

  std::string plain_payload() {
    BackupData data;
    data.created_at = "2025-01-01T00:00:00+00:00";
    data.payload.transcriptions = {record("r1", "x", "2025-01-01T00:00:00+00:00")};
    return backup_data_json(data);
  }

  TempFolder temp;
  testing::ManualClock clock;
  platform::MemorySecretStore secrets;
  platform::MemoryShell shell;
  BackupControl control;
  BackupPlaces places{.control = control};
  std::unique_ptr<AppState> source;
  std::unique_ptr<AppState> target;
};

TEST_F(Restore, RoundTripOnAFreshDatabaseReproducesEveryRecord) {
  fill_source();
  const fs::path file = make_backup();
  auto summary = restore(file);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ((*summary)["transcriptions"], 2);
  EXPECT_EQ((*summary)["voice_commands"], 1);
  EXPECT_EQ((*summary)["kept_local"], 0);

  auto before = collect_backup_data(db(*source));
  auto after = collect_backup_data(db(*target));
  ASSERT_TRUE(before && after);
  EXPECT_EQ(after->transcriptions, before->transcriptions);
  // Restored rows get ids of this store; everything else must match.
  auto terms = [](std::vector<database::DictionaryTerm> list) {
    for (auto& term : list) term.id.clear(), term.created_at.clear(), term.user_modified = false;
    return list;
  };
  EXPECT_EQ(terms(after->user_data.dictionary), terms(before->user_data.dictionary));
  auto snippets = [](std::vector<database::ExpanderSnippet> list) {
    for (auto& snippet : list) snippet.id.clear();
    return list;
  };
  EXPECT_EQ(snippets(after->user_data.shortcuts), snippets(before->user_data.shortcuts));
  auto corrections = [](std::vector<database::CorrectionCandidate> list) {
    for (auto& correction : list) correction.id = 0;
    return list;
  };
  EXPECT_EQ(corrections(after->user_data.learned_corrections), corrections(before->user_data.learned_corrections));
  EXPECT_EQ(after->user_data.vocab_sets, before->user_data.vocab_sets);
  ASSERT_EQ(after->user_data.voice_commands.size(), 1u);
  EXPECT_EQ(after->user_data.voice_commands[0].phrase, "say hello");
  EXPECT_EQ(after->user_data.voice_commands[0].steps, before->user_data.voice_commands[0].steps);
}

TEST_F(Restore, NewerLocalEditsAreKeptAndCounted) {
  fill_source();
  const fs::path file = make_backup();
  auto& local = db(*target);
  // r1 changed here after the backup, r2 is older here than in the backup.
  ASSERT_TRUE(library::upsert_transcription(local, record("r1", "edited here", "2025-03-01T10:00:00+00:00")));
  ASSERT_TRUE(library::upsert_transcription(local, record("r2", "stale", "2024-12-01T10:00:00+00:00")));
  exec(local,
       "INSERT INTO correction_candidates (original, corrected, occurrence_count, auto_added, created_at, updated_at) "
       "VALUES ('ACME', 'Acme Inc', 1, 0, '2025-01-01 00:00:00', '2025-02-01 00:00:00')");
  // Asked first, the file is summed up and nothing is written: only r2 would be replaced.
  auto preview = preview_backup(target->db, places, clock, file, std::nullopt, MachineKeyFiles::AskFirst);
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_FALSE((*preview)["created_at"].get<std::string>().empty());
  for (const auto& [name, count] : {std::pair{"transcriptions", 2},
                                    {"transcriptions_replaced", 1},
                                    {"dictionary", 1},
                                    {"shortcuts", 1},
                                    {"learned_corrections", 1},
                                    {"voice_commands", 1}}) {
    EXPECT_EQ((*preview)[name], count) << name;
  }
  EXPECT_EQ(texts(local, "SELECT text FROM transcriptions ORDER BY id"),
            (std::vector<std::string>{"edited here", "stale"}));
  EXPECT_EQ(scalar(local, "SELECT COUNT(*) FROM dictionary WHERE term = 'Subrogation'"), 0);
  auto summary = restore(file);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ((*summary)["transcriptions"], 1);
  EXPECT_EQ((*summary)["kept_local"], 2);
  EXPECT_EQ(texts(local, "SELECT text FROM transcriptions ORDER BY id"),
            (std::vector<std::string>{"edited here", "second words"}));
  EXPECT_EQ(texts(local, "SELECT corrected FROM correction_candidates"), std::vector<std::string>{"Acme Inc"});
}

TEST_F(Restore, AFailureInTheLastStepChangesNothingAndSaysSo) {
  fill_source();
  exec(db(*source), "INSERT INTO vocab_packs (id, name, imported_at) VALUES ('p1', 'Pack', 'i')");
  exec(db(*source), "UPDATE expander_snippets SET pack_id = 'p1'");
  const fs::path file = make_backup();
  auto& local = db(*target);
  exec(local, "CREATE TRIGGER refuse_packs BEFORE INSERT ON vocab_packs BEGIN SELECT RAISE(ABORT, 'injected'); END");
  const std::string before = database::testing::dump_file(local);
  auto summary = restore(file);
  ASSERT_FALSE(summary);
  EXPECT_TRUE(summary.error().starts_with("Restore failed: team packs: ")) << summary.error();
  EXPECT_TRUE(summary.error().ends_with("Nothing was changed.")) << summary.error();
  EXPECT_EQ(database::testing::dump_file(local), before);
  EXPECT_TRUE(local.autocommit());

  // The same for the voice commands, which come after the merge.
  exec(local, "DROP TRIGGER refuse_packs");
  exec(local,
       "CREATE TRIGGER refuse_commands BEFORE INSERT ON voice_commands BEGIN SELECT RAISE(ABORT, 'injected'); END");
  const std::string again = database::testing::dump_file(local);
  summary = restore(file);
  ASSERT_FALSE(summary);
  EXPECT_TRUE(summary.error().starts_with("Restore failed: voice commands: ")) << summary.error();
  EXPECT_EQ(database::testing::dump_file(local), again);
}

TEST_F(Restore, KeyChoiceOverPasswordsKeyringAndMachineKey) {
  testing::LogCapture log;
  const std::string plain = plain_payload();
  const Bytes salt(16, 7);
  const Bytes password_key = derive_password_key("correct horse", salt);
  EncryptedBackup password_file;
  password_file.version = 3;
  password_file.password_salt = salt;
  password_file.nonce = Bytes(12, 1);
  const fs::path locked = seal(password_file, password_key, plain, "locked.qzb");

  // No keyring entry: a password is needed, an empty one counts as none, a wrong one is refused.
  EXPECT_EQ(restore(locked).error(),
            "This backup is protected by a backup password. Enter the password to restore it.");
  EXPECT_EQ(restore(locked, "").error(), restore(locked).error());
  EXPECT_EQ(restore(locked, "wrong").error(), "That backup password is not correct for this file.");
  EXPECT_TRUE(restore(locked, "correct horse"));
  // A keyring entry with the file's salt opens it without a password, even with the password off.
  ASSERT_TRUE(save_password_keyring(secrets, PasswordKeyring{false, {{to_hex(salt), to_hex(password_key)}}}));
  EXPECT_TRUE(restore(locked));
  // An entry with the right salt but a useless key: the typed password still opens the file.
  ASSERT_TRUE(save_password_keyring(secrets, PasswordKeyring{true, {{to_hex(salt), std::string(64, 'a')}}}));
  EXPECT_TRUE(restore(locked, "correct horse"));
  EXPECT_FALSE(restore(locked));

  // A damaged protected file is called damaged, not locked: its saved key (or the same password
  // typed again) is the right one and still cannot open it.
  EncryptedBackup flipped = password_file;
  auto sealed = aes_gcm_seal(password_key, flipped.nonce, plain, backup_header_aad(flipped));
  ASSERT_TRUE(sealed);
  flipped.ciphertext = *sealed;
  flipped.ciphertext[3] ^= 0x40;
  const fs::path broken = temp.path() / "broken.qzb";
  std::ofstream(broken, std::ios::binary) << encode_encrypted_backup(flipped);
  ASSERT_TRUE(save_password_keyring(secrets, PasswordKeyring{true, {{to_hex(salt), to_hex(password_key)}}}));
  const std::string damaged_text = std::string(kDamagedFile);
  EXPECT_EQ(restore(broken).error(), damaged_text);
  EXPECT_EQ(restore(broken, "correct horse").error(), damaged_text);
  EXPECT_EQ(restore(broken, "wrong").error(), "That backup password is not correct for this file.");
  ASSERT_TRUE(save_password_keyring(secrets, PasswordKeyring{}));

  // Device-key files: made with the machine key standing in, from another computer, damaged.
  EncryptedBackup device_file;
  device_file.kdf_salt = salt;
  device_file.nonce = Bytes(12, 2);
  const fs::path earlier = seal(device_file, device_file_key(derive_machine_key(), salt), plain, "earlier.qzb");
  log.clear();
  EXPECT_TRUE(restore(earlier, "a password that is ignored", MachineKeyFiles::Confirmed));
  EXPECT_NE(log.text().find("Restored backup with an earlier encryption key"), std::string::npos);
  const fs::path foreign = seal(device_file, device_file_key(std::string(64, 'f'), salt), plain, "foreign.qzb");
  EXPECT_EQ(restore(foreign).error(), std::string(kOtherComputer));
  const fs::path damaged = temp.path() / "damaged.qzb";
  EncryptedBackup short_nonce = device_file;
  short_nonce.nonce = Bytes(11, 2);
  short_nonce.ciphertext = Bytes(40, 0);
  std::ofstream(damaged, std::ios::binary) << encode_encrypted_backup(short_nonce);
  EXPECT_EQ(restore(damaged).error(), std::string(kDamagedFile));
  // The file's own device key opens it.
  const std::string device_key = get_device_backup_key(control, secrets, places.key_lock_file);
  const fs::path own = seal(device_file, device_file_key(device_key, salt), plain, "own.qzb");
  EXPECT_TRUE(restore(own, "ignored"));
}

TEST_F(Restore, MissingForeignAndHugeFilesAreRefusedBeforeReading) {
  testing::LogCapture log;
  EXPECT_EQ(restore(temp.path() / "none.qzb").error(), file_sentences::kFileMissing);
  std::ofstream(temp.path() / "photo.qzb", std::ios::binary) << "\x89PNG\r\n";
  EXPECT_EQ(restore(temp.path() / "photo.qzb").error(), std::string(kDamagedFile));
  {
    std::ofstream huge(temp.path() / "huge.qzb", std::ios::binary);
    huge << "{";
    huge.seekp(static_cast<std::streamoff>(kMaxBackupFileBytes) + 10);
    huge << "}";
  }
  EXPECT_EQ(restore(temp.path() / "huge.qzb").error(), std::string(kDamagedFile));
  // Any other JSON file is named as not a backup, and nothing of it is quoted back.
  for (const std::string text : {R"({"version":2})", R"({"version":"private note: call Dana"})", R"(["x"])"}) {
    std::ofstream(temp.path() / "text.qzb", std::ios::trunc) << text;
    EXPECT_EQ(restore(temp.path() / "text.qzb").error(), kNotABackup);
  }
  // A pipe, a link to one, a socket and a folder are refused at once rather than waited on.
  ASSERT_EQ(::mkfifo((temp.path() / "pipe.qzb").c_str(), 0600), 0);
  fs::create_symlink(temp.path() / "pipe.qzb", temp.path() / "link.qzb");
  fs::create_directory(temp.path() / "folder.qzb");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (temp.path() / "socket.qzb").string();
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  for (const char* name : {"pipe.qzb", "link.qzb", "folder.qzb", "socket.qzb"}) {
    EXPECT_EQ(restore(temp.path() / name).error(), kNotABackup) << name;
  }
  ::close(listener);
  // A very long name is told as such and quoted short, in the log alone.
  const std::string long_name(4000, 'n');
  log.clear();
  EXPECT_EQ(restore(temp.path() / long_name).error(), file_sentences::kPathTooLong);
  EXPECT_NE(log.text().find(text::quoted_prefix((temp.path() / long_name).string(), 200)), std::string::npos);
  EXPECT_EQ(log.text().find(long_name), std::string::npos);
  EXPECT_EQ(restore(test::link_loop(temp.path(), "loop.qzb")).error(), file_sentences::kLinkLoop);
}

// Anyone can compute the machine key from the host and user names, so a file sealed under it
// carries no proof of where it came from.
TEST_F(Restore, AForgedMachineKeyBackupIsRestoredOnlyOnceConfirmed) {
  fill_source();
  auto collected = collect_backup_data(db(*source));
  ASSERT_TRUE(collected);
  BackupData data;
  data.created_at = "2025-01-01T00:00:00+00:00";
  data.payload = std::move(*collected);
  data.payload.settings = nlohmann::ordered_json{{"hotkey", "Ctrl+Alt+X"}};
  EncryptedBackup envelope;
  envelope.kdf_salt = Bytes(16, 4);
  envelope.nonce = Bytes(12, 5);
  const fs::path forged =
      seal(envelope, device_file_key(derive_machine_key(), *envelope.kdf_salt), backup_data_json(data), "forged.qzb");
  const std::string asked =
      "This backup was not made with this computer's backup key, so Ferrowhistle cannot tell who made it. Restore it "
      "only if you made it yourself.";

  auto& local = db(*target);
  const std::string before = database::testing::dump_file(local);
  EXPECT_EQ(restore(forged).error(), asked);
  // The same when the secret store cannot serve and the machine key stands in for the device key.
  places.secrets = nullptr;
  EXPECT_EQ(restore(forged).error(), asked);
  EXPECT_EQ(database::testing::dump_file(local), before);
  EXPECT_TRUE(shell.events().empty());

  auto summary = restore(forged, std::nullopt, MachineKeyFiles::Confirmed);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ((*summary)["transcriptions"], 2);
  EXPECT_EQ((*summary)["shortcuts"], 1);
  EXPECT_EQ((*summary)["voice_commands"], 1);
  EXPECT_EQ((*summary)["settings"]["hotkey"], "Ctrl+Alt+X");
}

TEST_F(Restore, MergeRules) {
  auto& local = db(*target);
  exec(local, "INSERT INTO vocab_sets (name, active, created_at) VALUES ('cardiology', 0, 'c')");
  exec(local,
       "INSERT INTO correction_candidates (original, corrected, occurrence_count, auto_added, created_at, updated_at) "
       "VALUES ('same', 'Same', 2, 0, 'c', '2025-01-01T00:00:00+00:00'), ('other', 'Other', 4, 0, 'c', "
       "'2025-01-01T00:00:00+00:00')");
  exec(local,
       "INSERT INTO expander_snippets (id, trigger, expansion, category, case_sensitive, enabled, created_at, "
       "spoken_name) VALUES ('local', ';home', 'Home', 'general', 1, 1, 'c', 'My Address')");
  const std::string insurance_id = "insurance-0123456789abcdef";
  exec(local, "INSERT INTO dictionary (id, term, created_at) VALUES ('" + insurance_id + "', 'Deductible', 'c')");

  database::BackupUserData data;
  data.vocab_sets = {{"Cardiology", true, std::nullopt}, {"  New   Set ", true, std::nullopt}};
  data.dictionary = {{"learned-x", "Stent", {}, "general", true, "general", "c", true, "Cardiology"}};
  data.dictionary_deleted = {{insurance_id, "legal"}, {insurance_id, "insurance"}};
  data.shortcuts = {{"b1", ";addr", "1 Main Street", "general", true, true, "c", "insert my address"},
                    {"b2", ";addr2", "2 Main Street", "general", true, true, "c", "my address"}};
  data.learned_corrections = {{1, "same", "Same", 5, false, "c", "2025-02-01T00:00:00+00:00"},
                              {2, "other", "Changed", 1, false, "c", "2025-02-01T00:00:00+00:00"},
                              {3, "zero", "Zero", 0, false, "c", "2025-02-01T00:00:00+00:00"}};
  auto counts = restore_user_data(local, data);
  ASSERT_TRUE(counts) << counts.error();
  // The existing set keeps its spelling and the restored term is filed under it.
  EXPECT_EQ(texts(local, "SELECT name FROM vocab_sets ORDER BY name"),
            (std::vector<std::string>{"New Set", "cardiology"}));
  EXPECT_EQ(texts(local, "SELECT vocab_set FROM dictionary WHERE id = 'learned-x'"),
            std::vector<std::string>{"cardiology"});
  // Only the tombstone with the matching category deletes.
  EXPECT_EQ(scalar(local, "SELECT COUNT(*) FROM dictionary WHERE id = '" + insurance_id + "'"), 0);
  EXPECT_EQ(texts(local, "SELECT category FROM dictionary_tombstones"), std::vector<std::string>{"insurance"});
  // The restored shortcut takes the spoken name; the second one of the backup goes without.
  EXPECT_EQ(texts(local, "SELECT trigger || '=' || spoken_name FROM expander_snippets ORDER BY trigger"),
            (std::vector<std::string>{";addr=my address", ";addr2=", ";home="}));
  EXPECT_EQ(texts(local,
                  "SELECT original || ':' || corrected || ':' || occurrence_count FROM correction_candidates "
                  "ORDER BY original"),
            (std::vector<std::string>{"other:Changed:1", "same:Same:5", "zero:Zero:1"}));
  EXPECT_EQ(counts->shortcuts, 2u);
  EXPECT_EQ(counts->learned_corrections, 3u);

  // A second run inserts no set and updates the shortcuts in place.
  auto again = restore_user_data(local, data);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->shortcuts, 2u);
  EXPECT_EQ(scalar(local, "SELECT COUNT(*) FROM vocab_sets"), 2);
}

TEST_F(Restore, WithoutUserDataOnlyTranscriptionsAreRestored) {
  testing::LogCapture log;
  const std::string device_key = get_device_backup_key(control, secrets, places.key_lock_file);
  EncryptedBackup envelope;
  envelope.nonce = Bytes(12, 3);
  const std::string plain = R"({"version":7,"created_at":"x","transcriptions":[)" +
                            database::to_json_text(record("r9", "only this", "2025-01-01T00:00:00+00:00")) +
                            R"(],"settings":{"theme":"dark"}})";
  const fs::path file = seal(envelope, *from_hex(sha256_hex(device_key)), plain, "plain.qzb");
  auto summary = restore(file);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(
      json_text::dump(*summary),
      R"({"transcriptions":1,"dictionary":0,"shortcuts":0,"learned_corrections":0,"voice_commands":0,"settings":null,"kept_local":0,"skipped":[]})");
  // Only the transcriptions' progress: nothing of the user data changed.
  const auto events = shell.events();
  ASSERT_FALSE(events.empty());
  for (const auto& event : events) EXPECT_EQ(event.name, kRestoreProgressEvent.name);
  EXPECT_EQ(json_text::dump(events.back().payload), R"({"done":1,"total":1})");
  EXPECT_NE(log.text().find("Restored backup with 1 transcriptions"), std::string::npos);
}

}  // namespace
}  // namespace ferrowhistle::backup

namespace ferrowhistle::backup {
namespace {

// A backup crafted by hand with items the adding commands refuse beside ones they take: every
// storable item is restored, every other one is left out, counted and explained, and nothing past
// a limit reaches the store.
TEST_F(Restore, ItemsTheProgramWouldRefuseAreSkippedCountedAndExplained) {
  const std::string device_key = get_device_backup_key(control, secrets, places.key_lock_file);
  BackupData data;
  data.created_at = "2025-01-01T00:00:00+00:00";
  auto& records = data.payload.transcriptions;
  records.push_back(record("good", "plain words", "2025-01-01T00:00:00+00:00"));
  records.push_back(record("nul", std::string("cut") + '\0' + "here", "2025-01-01T00:00:00+00:00"));
  records.push_back(record("ctl", "bell\x07", "2025-01-01T00:00:00+00:00"));
  auto overflow = record("overflow", "big", "2025-01-01T00:00:00+00:00");
  overflow.duration_ms = std::numeric_limits<std::int64_t>::max();
  records.push_back(overflow);
  auto& user = data.payload.user_data;
  const auto term = [](std::string id, std::string text) {
    return database::DictionaryTerm{std::move(id), std::move(text), {}, "insurance", true, "general", "c", true, ""};
  };
  user.dictionary = {term("t1", "Subrogation"), term("t2", "Salvage"), term("t3", "Tab\tinside"),
                     term("t4", std::string(201, 'x')), term("t5", "Deductible")};
  const auto shortcut = [](std::string trigger, std::string expansion) {
    return database::ExpanderSnippet{"s", std::move(trigger), std::move(expansion), "general", true, true, "c", ""};
  };
  user.shortcuts = {shortcut(";ok", "fine"), shortcut(std::string(10'000, 't'), "long trigger"),
                    shortcut(";big", std::string(2 << 20, 'e')), shortcut(";nul", std::string("a\0b", 3))};
  user.learned_corrections = {{0, "acme", "ACME", 2, false, "c", "2025-01-01T00:00:00+00:00"},
                              {0, "bad\x01", "x", 2, false, "c", "2025-01-01T00:00:00+00:00"}};
  EncryptedBackup envelope;
  envelope.nonce = Bytes(12, 5);
  const fs::path file = seal(envelope, *from_hex(sha256_hex(device_key)), backup_data_json(data), "crafted.qzb");

  auto summary = restore(file);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ((*summary)["transcriptions"], 1);
  const auto skipped = (*summary)["skipped"];
  ASSERT_EQ(skipped.size(), 4u) << skipped.dump();
  EXPECT_EQ(skipped[0], "3 transcriptions were not restored: A transcription cannot contain control characters.");
  EXPECT_EQ(skipped[1].get<std::string>().rfind("2 dictionary terms were not restored: ", 0), 0u) << skipped.dump();
  EXPECT_EQ(skipped[2].get<std::string>().rfind("3 text shortcuts were not restored: ", 0), 0u) << skipped.dump();
  EXPECT_EQ(skipped[3].get<std::string>().rfind("1 learned correction was not restored: ", 0), 0u) << skipped.dump();

  auto& d = db(*target);
  EXPECT_EQ(texts(d, "SELECT id || ':' || text FROM transcriptions"), std::vector<std::string>{"good:plain words"});
  EXPECT_EQ(texts(d,
                  "SELECT trigger FROM expander_snippets WHERE trigger IN (';ok', ';big', ';nul') OR "
                  "length(trigger) > 100"),
            std::vector<std::string>{";ok"});
  for (const char* kept : {"Subrogation", "Salvage", "Deductible"}) {
    EXPECT_EQ(scalar(d, fmt::format("SELECT COUNT(*) FROM dictionary WHERE term = '{}'", kept)), 1) << kept;
  }
  EXPECT_EQ(scalar(d, "SELECT COUNT(*) FROM dictionary WHERE length(term) > 200 OR instr(term, char(9)) > 0"), 0);
  EXPECT_EQ(texts(d, "SELECT original FROM correction_candidates"), std::vector<std::string>{"acme"});
}

}  // namespace
}  // namespace ferrowhistle::backup

namespace ferrowhistle::backup {
namespace {

// The restore that follows the question writes what the question read, without opening the file
// again; anything that makes that content doubtful sends it back to the file.
using namespace std::chrono_literals;

class RestoreAfterQuestion : public Restore {
 protected:
  std::expected<nlohmann::ordered_json, std::string> preview(
      AppState& state, const fs::path& path, std::optional<std::string> password = std::nullopt,
      MachineKeyFiles machine_key_files = MachineKeyFiles::AskFirst) {
    return preview_backup(state.db, places, clock, path, password, machine_key_files);
  }
  bool kept() const { return control.kept_preview->holds(); }
};

TEST_F(RestoreAfterQuestion, WritesTheContentReadForTheQuestionWithTheSameResult) {
  fill_source();
  const fs::path file = make_backup();
  // The same file restored the old way, without a question, into a store of its own.
  auto plain_state = fresh_state("plain.sqlite");
  auto plain = restore_backup(plain_state->db, plain_state->engine, shell, places, file, std::nullopt,
                              MachineKeyFiles::AskFirst);
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_FALSE(kept());

  ASSERT_TRUE(preview(*target, file)) << "preview";
  EXPECT_TRUE(kept());
  // Without the secret store the file no longer opens here: only the kept content can restore it.
  places.secrets = nullptr;
  auto summary = restore(file);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(json_text::dump(*summary), json_text::dump(*plain));
  EXPECT_FALSE(kept());
  auto expected = collect_backup_data(db(*plain_state));
  auto restored = collect_backup_data(db(*target));
  ASSERT_TRUE(expected && restored);
  EXPECT_EQ(restored->transcriptions, expected->transcriptions);
  EXPECT_EQ(restored->user_data.vocab_sets, expected->user_data.vocab_sets);
  EXPECT_EQ(restored->user_data.voice_commands.size(), expected->user_data.voice_commands.size());
  const auto events = shell.events();
  const auto last_progress = std::find_if(events.rbegin(), events.rend(),
                                          [](const auto& event) { return event.name == kRestoreProgressEvent.name; });
  ASSERT_NE(last_progress, events.rend());
  EXPECT_EQ(json_text::dump(last_progress->payload), R"({"done":2,"total":2})");

  // Given once: the next restore reads the file, which no longer opens without the store.
  EXPECT_EQ(restore(file).error(), std::string(kOtherComputer));
}

// A protected file opened by its saved key for the question; the key is then forgotten, so every
// restore that reads the file again is asked for the password, and only the kept content opens it.
TEST_F(RestoreAfterQuestion, AnythingDoubtfulReadsTheFileAgainAndHalfAFileWritesNothing) {
  const std::string plain = plain_payload();
  const Bytes salt(16, 9);
  const Bytes password_key = derive_password_key("correct horse", salt);
  EncryptedBackup envelope;
  envelope.version = 3;
  envelope.password_salt = salt;
  envelope.nonce = Bytes(12, 1);
  const std::string needed = "This backup is protected by a backup password. Enter the password to restore it.";
  const std::string wrong = "That backup password is not correct for this file.";
  const std::string not_backup = kNotABackup;

  struct Case {
    std::string name;
    std::function<void(const fs::path&)> after_question;
    std::optional<std::string> password;
    MachineKeyFiles machine_key_files;
    std::string answer;  // empty: restored from the kept content
  };
  const auto rewrite = [](const fs::path& path, const std::function<void(std::string&)>& change) {
    std::string text;
    {
      std::ifstream in(path, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    change(text);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  };
  const auto same_time = [](const fs::path& path, auto&& change) {
    const auto time = fs::last_write_time(path);
    change();
    fs::last_write_time(path, time);
  };
  const std::vector<Case> cases = {
      {"as asked", [](const fs::path&) {}, std::nullopt, MachineKeyFiles::AskFirst, ""},
      {"empty password as none", [](const fs::path&) {}, "", MachineKeyFiles::AskFirst, ""},
      {"cancelled", [&](const fs::path&) { control.kept_preview->discard(); }, std::nullopt, MachineKeyFiles::AskFirst,
       needed},
      {"expired", [&](const fs::path&) { clock.advance(KeptPreview::kLifetime); }, std::nullopt,
       MachineKeyFiles::AskFirst, needed},
      {"another password", [](const fs::path&) {}, "guess guess", MachineKeyFiles::AskFirst, wrong},
      {"other machine-key answer", [](const fs::path&) {}, std::nullopt, MachineKeyFiles::Confirmed, needed},
      {"touched", [](const fs::path& path) { fs::last_write_time(path, fs::last_write_time(path) + 1h); }, std::nullopt,
       MachineKeyFiles::AskFirst, needed},
      {"rewritten alike, its time put back",
       [&](const fs::path& path) { same_time(path, [&] { rewrite(path, [](std::string&) {}); }); }, std::nullopt,
       MachineKeyFiles::AskFirst, needed},
      {"truncated",
       [&](const fs::path& path) { rewrite(path, [](std::string& text) { text.resize(text.size() / 2); }); },
       std::nullopt, MachineKeyFiles::AskFirst, not_backup},
      {"tampered, same size and time",
       [&](const fs::path& path) {
         same_time(path, [&] {
           rewrite(path, [](std::string& text) {
             // The last digit of the first byte, so the list still reads as bytes.
             const auto first = text.find("\"ciphertext\":[") + 14;
             char& digit = text[text.find_first_of(",]", first) - 1];
             digit = digit == '0' ? '1' : '0';
           });
         });
       },
       std::nullopt, MachineKeyFiles::AskFirst, needed},
      {"replaced by another file",
       [&](const fs::path& path) {
         const fs::path other = temp.path() / "other.qzb";
         fs::copy_file(path, other, fs::copy_options::overwrite_existing);
         fs::rename(other, path);
       },
       std::nullopt, MachineKeyFiles::AskFirst, needed},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const fs::path file = seal(envelope, password_key, plain, "locked.qzb");
    // One store for every case: a refused restore must leave it exactly as it was.
    AppState* state = target.get();
    ASSERT_TRUE(save_password_keyring(secrets, PasswordKeyring{true, {{to_hex(salt), to_hex(password_key)}}}));
    auto asked = preview(*state, file);
    ASSERT_TRUE(asked) << asked.error();
    ASSERT_TRUE(kept());
    ASSERT_TRUE(save_password_keyring(secrets, PasswordKeyring{}));
    row.after_question(file);
    const std::string before = database::testing::dump_file(db(*state));
    auto summary = restore_backup(state->db, state->engine, shell, places, file, row.password, row.machine_key_files);
    EXPECT_FALSE(kept());
    if (row.answer.empty()) {
      ASSERT_TRUE(summary) << summary.error();
      EXPECT_EQ((*summary)["transcriptions"], 1);
      EXPECT_EQ(texts(db(*state), "SELECT id FROM transcriptions"), std::vector<std::string>{"r1"});
    } else {
      ASSERT_FALSE(summary);
      EXPECT_EQ(summary.error(), row.answer);
      EXPECT_EQ(database::testing::dump_file(db(*state)), before);
    }
  }
}

TEST_F(RestoreAfterQuestion, KeepsOnlyTheLastQuestionAndNothingAfterAFailedOne) {
  fill_source();
  const fs::path file = make_backup();
  ASSERT_TRUE(preview(*target, file));
  // A later question about a file that cannot be opened drops the earlier content.
  std::ofstream(temp.path() / "note.qzb") << R"({"version":2})";
  EXPECT_EQ(preview(*target, temp.path() / "note.qzb").error(), kNotABackup);
  EXPECT_FALSE(kept());
  // The expiry of an earlier question leaves a later one alone.
  ASSERT_TRUE(preview(*target, file));
  const auto half = std::chrono::seconds(KeptPreview::kLifetime) / 2;
  clock.advance(half);
  ASSERT_TRUE(preview(*target, file));
  clock.advance(half);
  EXPECT_TRUE(kept());
  clock.advance(half);
  EXPECT_FALSE(kept());
  // A timer that fires after the area is gone touches nothing.
  {
    BackupControl gone;
    const BackupPlaces short_lived{.control = gone,
                                   .secrets = places.secrets,
                                   .home = places.home,
                                   .app_data_folder = places.app_data_folder,
                                   .key_lock_file = places.key_lock_file,
                                   .application_id = places.application_id};
    ASSERT_TRUE(preview_backup(target->db, short_lived, clock, file, std::nullopt, MachineKeyFiles::AskFirst));
  }
  clock.advance(KeptPreview::kLifetime);
}

// A text that nothing in this process holds but the one string made here: no formatting step
// leaves a copy of it behind.
std::string fresh_marker() {
  std::string marker;
  marker.reserve(40);
  marker += "FW-MARK-";
  std::random_device random;
  for (int i = 0; i < 24; ++i) marker += "0123456789abcdef"[random() % 16];
  return marker;
}

// Memory locked by this process, in bytes (VmLck).
std::uint64_t locked_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmLck:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// The decrypted backup behind a question is the one copy of its text in the program's memory,
// locked where the system lets it be; a cancel, its lifetime's end and a read that keeps nothing
// leave no copy at all. The file is written by a child process, so that this process never held
// the records' text before it read the file.
TEST_F(RestoreAfterQuestion, TheDecryptedBackupLeavesNoCopyInMemory) {
  constexpr std::size_t kRecords = 200;
  const std::string marker = fresh_marker();
  // The device key first, so that the child seals the file under the key this process has.
  ASSERT_FALSE(get_device_backup_key(places.control, secrets, places.key_lock_file).empty());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto state = fresh_state("marked.sqlite");
    bool written = true;
    for (std::size_t i = 0; i < kRecords; ++i) {
      const auto made = library::upsert_transcription(
          db(*state),
          record("m" + std::to_string(i), "Claim note " + marker + " for the adjuster", "2025-01-01T10:00:00+00:00"));
      written = written && made.has_value();
    }
    written = written && create_backup(state->db, places).has_value();
    ::_exit(written ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  fs::path file;
  for (const auto& entry : fs::directory_iterator(*places.home / "Ferrowhistle")) file = entry.path();
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(test::copies_in_own_memory(marker), 0u);

  const std::uint64_t locked_before = locked_bytes();
  auto asked = preview(*target, file);
  ASSERT_TRUE(asked) << asked.error();
  EXPECT_EQ((*asked)["transcriptions"], kRecords);
  EXPECT_EQ(test::copies_in_own_memory(marker), kRecords) << "the kept copy holds each record once, and only it";
  rlimit lockable{};
  // The sanitizers' runtimes answer mlock without locking anything.
  if (!test::kInstrumentedBuild && ::getrlimit(RLIMIT_MEMLOCK, &lockable) == 0 && lockable.rlim_cur >= (1u << 20)) {
    EXPECT_GT(locked_bytes(), locked_before) << "the kept copy is locked against swapping";
  }

  control.kept_preview->discard();  // Cancel
  EXPECT_EQ(test::copies_in_own_memory(marker), 0u) << "after a cancel";
  EXPECT_EQ(locked_bytes(), locked_before);

  ASSERT_TRUE(preview(*target, file));
  clock.advance(KeptPreview::kLifetime);
  EXPECT_FALSE(kept());
  EXPECT_EQ(test::copies_in_own_memory(marker), 0u) << "after its lifetime";

  // The ordinary path: the plaintext read, parsed into records and dropped.
  {
    auto plain = read_backup_for_restore(places, file, std::nullopt, MachineKeyFiles::AskFirst);
    ASSERT_TRUE(plain) << plain.error().display();
    auto payload = parse_restore_payload(*plain, file);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->transcriptions.size(), kRecords);
  }
  EXPECT_EQ(test::copies_in_own_memory(marker), 0u) << "after an ordinary read";
}

}  // namespace
}  // namespace ferrowhistle::backup

namespace ferrowhistle::backup {
namespace {

// A hostile file in the program's own layout: 400 MiB holding a ciphertext of 200 million numbers
// under a key nothing here has. Its sizes bound what is read, and its ciphertext goes through the
// cipher as it is read: it is refused within seconds, and the program's memory does not grow
// with it.
TEST_F(Restore, AHugeEnvelopeIsRefusedQuicklyAtFlatMemory) {
  const fs::path path = temp.path() / "huge.qzb";
  {
    std::ofstream out(path, std::ios::binary);
    out << R"({"version":2,"created_at":"2025-01-01T00:00:00+00:00","nonce":[1,2,3,4,5,6,7,8,9,10,11,12],)"
        << R"("ciphertext":[)";
    std::string block;
    for (int i = 0; i < (1 << 19); ++i) block += "7,";
    for (int i = 0; i < 400; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    out << R"(7],"kdf_salt":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]})";
  }
  ASSERT_GT(fs::file_size(path), 400ull << 20);
  std::expected<nlohmann::ordered_json, std::string> answer;
  const auto started = std::chrono::steady_clock::now();
  const std::clock_t processor_started = std::clock();
  const std::uint64_t growth = test::peak_growth([&] { answer = restore(path); });
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double processor_seconds = static_cast<double>(std::clock() - processor_started) / CLOCKS_PER_SEC;
  std::cout << fmt::format("A 400 MiB envelope refused in {:.1f} s ({:.1f} processor-seconds), peak grew {} MiB\n",
                           seconds, processor_seconds, growth >> 20);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), std::string(kOtherComputer));
  EXPECT_LT(growth, 32ull << 20);
  // Seconds where reading it whole took minutes. Processor time: the wall time of writing and
  // reading 400 MiB on a busy machine says nothing of the refusal.
  EXPECT_LT(processor_seconds, 60.0);
}

}  // namespace
}  // namespace ferrowhistle::backup
