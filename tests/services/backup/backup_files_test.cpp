/*
 * Exercises backup files in a real temporary folder: writing, reading back, pruning, clearing
 * leftovers, exporting, status and passwords. The fixture fills one BackupPlaces with a home, a
 * data folder, a lock file and an in-memory secret store, and resolve_backup_target turns it into
 * the target that writer and reader share. Tests that work on a target directly pass their own
 * payload, while create_backup, export_transcriptions and run_automatic_backup read the database
 * held by the AppState. A password has to be stored before the target is resolved, because the
 * target carries the key. Results are checked in the files and in the recorded backup state.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "services/app_state/app_state.h"
#include "services/backup/backup_folder.h"
#include "services/backup/backup_read.h"
#include "services/backup/backup_runs.h"
#include "services/backup/backup_state.h"
#include "services/backup/backup_status.h"
#include "services/database/database.h"
#include "services/database/records_json.h"
#include "support/database_fixture.h"
#include "support/peak_memory.h"
#include "support/platform/memory_secret_store.h"
#include "util/file_sentences.h"

namespace ferrowhistle::backup {
namespace {

namespace fs = std::filesystem;
using database::testing::TempFolder;

// Gives each test its own folder, secret store and database, so files and keys left by one test
// cannot change the counts in another.
class BackupFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store is handed over as a pointer to the member, so a secret that a test sets later is
    // seen through places without filling it again.
    places.secrets = &secrets;
    places.home = temp.path() / "home";
    places.app_data_folder = temp.path() / "data";
    places.key_lock_file = temp.path() / "key.lock";
    places.application_id = "com.ferrowhistle.insurance";
    // Documents is allowed here but not created; Downloads is created on the next line, which also
    // makes the home folder above it.
    places.export_folders = {downloads(), *places.home / "Documents"};
    fs::create_directories(downloads());
    state = AppState::create();
    state->db->set(std::shared_ptr<database::Database>(database::testing::open_fresh(temp.path() / "db.sqlite")));
  }

  // Stores a fixed, active keyring instead of deriving one from a password, so a test can decrypt
  // with a key it knows. Call it before resolve_backup_target; a target resolved earlier would
  // still hold the previous key.
  void use_password() {
    secrets.set(kKeyringAccount, to_hex(Bytes{}));
    // The first string is the salt and the second the key, both in hex: 64 digits of '2' make 32
    // bytes of 0x22, which the large backup test uses to decrypt.
    PasswordKeyring keyring{true, {{std::string(32, '1'), std::string(64, '2')}}};
    // A failed ASSERT here returns from this helper alone; the calling test is marked as failed
    // but carries on.
    ASSERT_TRUE(save_password_keyring(secrets, keyring));
  }

  fs::path downloads() const { return temp.path() / "home" / "Downloads"; }

  // Lists whatever the backup folder holds, temporaries included, so a count also catches
  // leftovers. Directory order is unspecified, hence the sort. The iterator throws if the folder
  // does not exist, so some earlier step must have created it.
  std::vector<fs::path> files() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(*places.home / "Ferrowhistle")) found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
  }

  TempFolder temp;
  platform::MemorySecretStore secrets;
  BackupControl control;
  // Bound to the control member above, which therefore has to be declared first. Tests flip
  // control.automatic and the runs see the change through places.
  BackupPlaces places{.control = control};
  std::unique_ptr<AppState> state;
};

// 4,000 transcriptions of about 2 KB each: a payload of some 9 MB of JSON text.
BackupPayload many_transcriptions() {
  BackupPayload payload;
  for (int i = 0; i < 4000; ++i) {
    database::TranscriptionRecord record;
    record.id = fmt::format("00000000-0000-4000-8000-{:012}", i);
    // The quotes need escaping in JSON and the accented letter takes two bytes in UTF-8, so the
    // round trip covers more than plain ASCII.
    record.text = fmt::format("Claim {} \"quoted\" caf\u00e9 ", i) + std::string(2000, 'x');
    record.source = "dictation";
    record.created_at = record.updated_at = "2025-03-01T09:15:27+00:00";
    record.tags = {"claims"};
    payload.transcriptions.push_back(std::move(record));
  }
  payload.settings = nlohmann::ordered_json{{"theme", "dark"}};
  return payload;
}

TEST_F(BackupFiles, ALargeBackupIsWrittenAsItIsEncryptedAndReadsBackInTheSameFormat) {
  use_password();
  auto target = resolve_backup_target(places);
  ASSERT_TRUE(target);
  const BackupPayload payload = many_transcriptions();
  std::string transcriptions_json;
  database::write_json(transcriptions_json, payload.transcriptions);
  // Guards the memory checks below against a payload too small to prove anything. The x's alone
  // give 4,000 * 2,000 = 8,000,000 bytes; the limit is 8,388,608, so the other members must add
  // about 97 bytes a record, which the id and the two timestamps nearly reach by themselves.
  ASSERT_GT(transcriptions_json.size(), 8u << 20);

  // Without a tag nothing is pruned, so only the writing is measured.
  BackupTarget untagged = *target;
  untagged.tag.reset();
  // Declared outside the lambda so that the result outlives the measurement and can be checked
  // afterwards.
  std::expected<fs::path, BackupError> written;
  const std::uint64_t growth = test::peak_growth([&] { written = write_backup_file(untagged, payload); });
  ASSERT_TRUE(written) << written.error().display();
  // Held whole, the payload's text, its ciphertext and the envelope's decimal text came to several
  // times the payload; written in pieces, the writer holds far less than the payload once.
  EXPECT_LT(growth, transcriptions_json.size() / 2) << "writing grew the peak by " << (growth >> 20) << " MiB";

  // Binary mode keeps the bytes as they are on disk, which the exact comparison with the encoder's
  // output needs.
  std::ifstream file(*written, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::expected<EncryptedBackup, std::string> envelope;
  const std::uint64_t reading = test::peak_growth([&] { envelope = parse_encrypted_backup(text); });
  ASSERT_TRUE(envelope) << envelope.error();
  // The ciphertext's bytes, not a JSON tree of them (a tree node per byte).
  EXPECT_LT(reading, 3 * envelope->ciphertext.size()) << "reading grew the peak by " << (reading >> 20) << " MiB";
  // Encoding the parsed envelope must give the file back byte for byte, so the writer that works
  // in pieces and the encoder that builds one string cannot drift apart in format.
  EXPECT_EQ(encode_encrypted_backup(*envelope), text);
  const auto plain = decrypt_backup(*envelope, *from_hex(std::string(64, '2')));
  ASSERT_TRUE(plain);
  // The timestamp inside the encrypted data has to equal the one in the envelope, along with data
  // version 1 and the unchanged payload.
  EXPECT_EQ(plain->view(), backup_data_json(BackupData{1, envelope->created_at, payload}));

  // The change signature is the digest of the same bytes as before, so a recorded one still holds.
  std::string signed_bytes = backup_key_label(*target);
  signed_bytes += '\0';
  signed_bytes += transcriptions_json;
  signed_bytes += '\x01';
  json_text::append(signed_bytes, payload.settings);
  database::write_json(signed_bytes, payload.user_data);
  EXPECT_EQ(backup_signature(payload, backup_key_label(*target)), sha256_hex(signed_bytes));
}

// The writer keeps nothing the reader would refuse: a file that would pass the shared limit is not
// left behind, and the reader takes a file up to exactly that limit. Small limits stand in for the
// real one so that the payload (a few large records) is cheap to make.
TEST_F(BackupFiles, WriterAndReaderAgreeOnTheLargestFile) {
  use_password();
  auto target = resolve_backup_target(places);
  ASSERT_TRUE(target);
  target->tag.reset();
  BackupPayload payload;
  for (int i = 0; i < 4; ++i) {
    database::TranscriptionRecord record;
    record.id = fmt::format("large-{}", i);
    // 256 << 10 is 262,144 bytes, so four records hold exactly 1 MiB of text. A different letter
    // for each record lets the final comparison notice swapped texts.
    record.text = std::string(256 << 10, static_cast<char>('a' + i));
    record.source = "file";
    record.created_at = record.updated_at = "2025-03-01T09:15:27+00:00";
    payload.transcriptions.push_back(std::move(record));
  }
  const auto written = write_backup_file(*target, payload);
  ASSERT_TRUE(written) << written.error().display();
  const auto file_bytes = fs::file_size(*written);
  // The envelope spells ciphertext bytes as decimal numbers with commas, so the file must come out
  // larger than the 1 MiB of text it holds.
  ASSERT_GT(file_bytes, 1u << 20);
  // The limit is inclusive: a file of exactly file_bytes opens, and a limit one byte lower refuses
  // it.
  EXPECT_TRUE(open_backup_envelope(*written, file_bytes));
  EXPECT_FALSE(open_backup_envelope(*written, file_bytes - 1));

  // Half the size is refused, with its sentence, and leaves nothing beside the first file.
  const auto refused = write_backup_file(*target, payload, file_bytes / 2);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, BackupErrorKind::TooLarge);
  // The sentence names the real limit of 1 GiB even though this call was given a much smaller one.
  EXPECT_NE(refused.error().display().find("1 GiB"), std::string::npos) << refused.error().display();
  // The refused attempt shows no trace here, not even a temporary, because files() does not filter
  // by extension.
  EXPECT_EQ(files(), std::vector<fs::path>{*written});

  auto restored = read_backup_file(*target, *written, std::nullopt);
  ASSERT_TRUE(restored) << restored.error().display();
  ASSERT_EQ(restored->transcriptions.size(), payload.transcriptions.size());
  for (std::size_t i = 0; i < payload.transcriptions.size(); ++i) {
    EXPECT_EQ(restored->transcriptions[i].text, payload.transcriptions[i].text);
  }
}

// A backup killed while it was written leaves its temporary file; the next start and the next
// backup remove such files, and nothing else, not even what a planted link points to.
TEST_F(BackupFiles, UnfinishedBackupsAreRemovedAtStartAndBeforeEachBackup) {
  use_password();
  const fs::path folder = *places.home / "Ferrowhistle";
  fs::create_directories(folder);
  const fs::path outside = temp.path() / "keep.txt";
  std::ofstream(outside) << "mine";
  // Plants three leftovers: one with an application id in its name, one without, and a link to a
  // file outside the folder. Creating a link throws if the name is taken, so the second call also
  // depends on the first cleanup having removed it.
  const auto plant = [&] {
    std::ofstream(folder / "backup_com.x.1_20250101_000000_000.qzb.tmp") << std::string(1000, 'x');
    std::ofstream(folder / "backup_other_20250101_000000_000.qzb.tmp") << "x";
    fs::create_symlink(outside, folder / "backup_link.qzb.tmp");
  };
  // Near misses that must survive: this one ends in .tmp but lacks the backup_ prefix, and the
  // next has the prefix but not the .tmp ending.
  std::ofstream(folder / "notes.tmp") << "x";
  std::ofstream(folder / "backup_kept.qzb") << "x";
  // Leaves finished backups out of the list, apart from the planted one, because the real backup
  // written later has a name the test cannot predict.
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".tmp") || name == "backup_kept.qzb") found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  const std::vector<std::string> untouched{"backup_kept.qzb", "notes.tmp"};

  plant();
  // The path taken at program start: cleanup runs without a target and without writing a backup.
  remove_stale_backup_files(places);
  EXPECT_EQ(names(), untouched);

  plant();
  auto target = resolve_backup_target(places);
  ASSERT_TRUE(target);
  // Nobody calls the cleanup this time; writing a backup has to clear the leftovers by itself.
  ASSERT_TRUE(write_backup_file(*target, BackupPayload{}));
  EXPECT_EQ(names(), untouched);
  // Removing a planted link must take away the link and leave its target alone.
  EXPECT_TRUE(fs::exists(outside));
}

TEST_F(BackupFiles, TagCarriesTheInstallationId) {
  // Replacement goes by character, not by byte: the space, the slash and the two-byte accented
  // letter give one dash each, hence two dashes before the z.
  EXPECT_EQ(application_id_tag("a b/\xC3\xA9z"), "a-b--z");
  EXPECT_FALSE(application_id_tag(""));
  const auto target = resolve_backup_target(places);
  ASSERT_TRUE(target);
  const auto id = installation_id(places.app_data_folder);
  ASSERT_TRUE(id);
  EXPECT_EQ(target->tag, "com.ferrowhistle.insurance." + *id);
  // A second call must return the same id. If it changed, the tag would change too, and older
  // backups would no longer count as this installation's own.
  EXPECT_EQ(installation_id(places.app_data_folder), id);
}

TEST_F(BackupFiles, PruningKeepsTenOwnFilesAndNeverTouchesForeignOnes) {
  use_password();
  auto target = resolve_backup_target(places);
  ASSERT_TRUE(target);
  const fs::path folder = *target->folder;
  const std::string prefix = "backup_" + *target->tag + "_";
  // Twelve genuine files with created_at that disagree with their names.
  for (int i = 0; i < 12; ++i) {
    BackupData data;
    // Dates run against the names: i = 0 is dated January 12 and i = 11 January 1. Pruning by file
    // name would therefore remove the wrong files, and only the date inside gives the expected
    // result.
    data.created_at = fmt::format("2025-01-{:02}T00:00:00+00:00", 12 - i);
    const auto envelope = encrypt_backup_data(data, *target);
    ASSERT_TRUE(envelope);
    std::ofstream(folder / fmt::format("{}2025{:02}.qzb", prefix, i)) << encode_encrypted_backup(*envelope);
  }
  // A forged one of the own tag dated far ahead, a broken one and another installation's file.
  BackupData forged_data;
  forged_data.created_at = "2025-01-20T00:00:00+00:00";
  auto forged = *encrypt_backup_data(forged_data, *target);
  // Changed after encryption, so the readable date no longer matches the encrypted one. Were the
  // file believed, its date in 2099 would take one of the ten places from a genuine backup.
  forged.created_at = "2099-01-01T00:00:00+00:00";
  std::ofstream(folder / (prefix + "forged.qzb")) << encode_encrypted_backup(forged);
  std::ofstream(folder / (prefix + "broken.qzb")) << "not an envelope";
  // Encrypted with the same key but named for another installation, so the name alone has to keep
  // it out of pruning.
  std::ofstream(folder / "backup_com.ferrowhistle.insurance.0000000000000000_x.qzb")
      << encode_encrypted_backup(*encrypt_backup_data(forged_data, *target));

  ASSERT_TRUE(write_backup_file(*target, BackupPayload{}));  // the thirteenth genuine file
  const auto left = files();
  EXPECT_EQ(left.size(), 13u);  // 10 genuine + forged + broken + foreign
  // The new backup and i = 0 to 8 make ten. These three, dated January 3, 2 and 1, are the oldest
  // and have to go.
  for (int i : {9, 10, 11}) {
    EXPECT_FALSE(fs::exists(folder / fmt::format("{}2025{:02}.qzb", prefix, i))) << i;
  }
  EXPECT_TRUE(fs::exists(folder / (prefix + "forged.qzb")));
  EXPECT_TRUE(fs::exists(folder / (prefix + "broken.qzb")));
  for (const auto& file : left) EXPECT_NE(file.extension(), ".tmp");
}

TEST_F(BackupFiles, AutomaticBackupSkipsUnchangedDataAndFollowsThePassword) {
  control.automatic.store(true);
  run_automatic_backup(state->db, places);
  ASSERT_EQ(files().size(), 1u);
  const BackupState first = load_backup_state(places.app_data_folder);
  ASSERT_TRUE(first.last_signature);
  // Plants an error so that the next run shows whether a skipped backup still clears it.
  record_backup_failure(places.app_data_folder, "earlier failure");
  run_automatic_backup(state->db, places);
  EXPECT_EQ(files().size(), 1u);
  const BackupState skipped = load_backup_state(places.app_data_folder);
  EXPECT_FALSE(skipped.last_error);
  EXPECT_EQ(skipped.last_signature, first.last_signature);

  // The data stays the same, but the signature covers the key label, so a new password alone must
  // produce a second file.
  use_password();
  run_automatic_backup(state->db, places);
  EXPECT_EQ(files().size(), 2u);
  EXPECT_NE(load_backup_state(places.app_data_folder).last_signature, first.last_signature);

  control.automatic.store(false);
  // Two files less this one leaves one, and a run with the switch off must not bring the count
  // back to two.
  fs::remove(*load_backup_state(places.app_data_folder).last_backup_file);
  run_automatic_backup(state->db, places);
  EXPECT_EQ(files().size(), 1u);
}

TEST_F(BackupFiles, EveryWriterRefusesTheMachineKey) {
  // The store keeps nothing new, so the device key stays the machine key.
  secrets.set(kDeviceKeyAccount, derive_machine_key());
  secrets.drop_writes(true);
  const std::string refused(kMachineKeyRefused);
  EXPECT_EQ(create_backup(state->db, places).error(), refused);
  EXPECT_EQ(export_transcriptions(state->db, places, (downloads() / "out.qzb").string()).error(), refused);
  control.automatic.store(true);
  run_automatic_backup(state->db, places);
  control.automatic.store(false);
  // An automatic run has no caller to answer, so its refusal is looked for in the state file.
  EXPECT_EQ(load_backup_state(places.app_data_folder).last_error, refused);
  // Builds the target without resolve_backup_target, which shows that the writer itself checks the
  // key and does not rely on earlier steps.
  BackupTarget target = device_backup_target(places);
  EXPECT_EQ(write_backup_file(target, BackupPayload{}).error().detail, refused);
  EXPECT_FALSE(fs::exists(downloads() / "out.qzb"));
  EXPECT_TRUE(files().empty());
}

// An export holds the whole library: it goes only where the user keeps their own files, is
// readable by the user alone, and replaces an existing file whole.
TEST_F(BackupFiles, ExportGoesOnlyToTheUsersOwnFoldersAndIsPrivate) {
  fs::create_directories(*places.home / ".ssh");
  std::ofstream(*places.home / ".ssh" / "authorized_keys") << "ssh-ed25519 AAAA";
  // The link sits in an allowed folder and has an allowed name, so only a check of the link itself
  // can refuse it.
  fs::create_symlink(*places.home / ".ssh" / "authorized_keys", downloads() / "link.qzb");
  // Pairs of destination and exact refusal. They cover places outside the allowed folders, a ".."
  // path that begins with Downloads but ends in .ssh, relative paths, a missing folder, a link,
  // and wrong endings: "out.qzb.sh" fails on its last extension, and "qzb" has no dot at all.
  const struct {
    fs::path destination;
    std::string refusal;
  } refused[] = {
      {*places.home / ".ssh" / "authorized_keys", "Save the export in your Downloads, Desktop or Documents folder."},
      {fs::temp_directory_path() / "out.qzb", "Save the export in your Downloads, Desktop or Documents folder."},
      {downloads() / ".." / ".ssh" / "out.qzb", "Save the export in your Downloads, Desktop or Documents folder."},
      {"out.qzb", "Choose a folder for the export."},
      {"Downloads/out.qzb", "Choose a folder for the export."},
      {downloads() / "nowhere" / "out.qzb", std::string(file_sentences::kFolderMissing)},
      {downloads() / "link.qzb", "Choose a different file name for the export."},
      {downloads() / "evil.desktop", std::string(kExportNameMessage)},
      {downloads() / "run.sh", std::string(kExportNameMessage)},
      {downloads() / "out.qzb.sh", std::string(kExportNameMessage)},
      {downloads() / "qzb", std::string(kExportNameMessage)},
  };
  for (const auto& c : refused) {
    const auto answer = export_transcriptions(state->db, places, c.destination.string());
    ASSERT_FALSE(answer.has_value()) << c.destination;
    EXPECT_EQ(answer.error(), c.refusal) << c.destination;
  }
  // A refusal must come before anything is opened for writing, so the file that was both named
  // directly and linked to still has its old content.
  std::ifstream keys(*places.home / ".ssh" / "authorized_keys");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(keys), {}), "ssh-ed25519 AAAA");
  EXPECT_FALSE(fs::exists(downloads() / "nowhere"));
  for (const char* name : {"evil.desktop", "run.sh", "out.qzb.sh", "qzb"}) EXPECT_FALSE(fs::exists(downloads() / name));

  const fs::path file = downloads() / "out.qzb";
  std::ofstream(file) << "old";
  // Opens the old file to everybody, so the check below proves that the export sets its own
  // permissions and does not inherit these.
  fs::permissions(file, fs::perms::all);
  ASSERT_TRUE(export_transcriptions(state->db, places, file.string()));
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(parse_encrypted_backup(text));
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  const auto proposed = default_export_path(places.home);
  ASSERT_TRUE(proposed);
  // The time in the name varies, so lengths are compared: with zero-padded parts the name has 41
  // characters at any date and time.
  EXPECT_EQ(fs::path(*proposed).filename().string().size(),
            std::string("ferrowhistle_export_2025-03-07_090512.qzb").size());
}

// Folder 0700, backup and installation id file 0600: other accounts on the machine get no access,
// not even to the list of names.
TEST_F(BackupFiles, BackupsAndTheirFolderAreTheOwnersAlone) {
  ASSERT_TRUE(create_backup(state->db, places));
  EXPECT_EQ(fs::status(*places.home / "Ferrowhistle").permissions(), fs::perms::owner_all);
  ASSERT_EQ(files().size(), 1u);
  EXPECT_EQ(fs::status(files()[0]).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(*places.app_data_folder / std::string(kInstallationIdFile)).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(BackupFiles, StatusMembersInOrderAndActivity) {
  // The text is the last success time, a bar and the last error time; with neither recorded, just
  // the bar is left.
  EXPECT_EQ(backup_activity(places), "|");
  ASSERT_TRUE(create_backup(state->db, places));
  const auto status = sync_status(places);
  std::vector<std::string> names;
  for (const auto& [name, value] : status.items()) names.push_back(name);
  // Compared as an ordered list, so a renamed, added or moved member fails here.
  EXPECT_EQ(names, (std::vector<std::string>{"is_available", "backup_path", "last_backup", "backup_count",
                                             "password_protected", "last_error", "last_error_at", "password_error",
                                             "folder_custom"}));
  EXPECT_EQ(status["backup_count"], 1);
  EXPECT_TRUE(status["password_error"].is_null());
  const BackupState state_file = load_backup_state(places.app_data_folder);
  EXPECT_EQ(backup_activity(places), *state_file.last_success_at + "|");
  record_backup_failure(places.app_data_folder, "x");
  EXPECT_EQ(backup_activity(places),
            *state_file.last_success_at + "|" + *load_backup_state(places.app_data_folder).last_error_at);
}

// A state kept under the earlier file name is what the first read finds, and from then on it lives
// under the new name; a state already under the new name wins over a stale earlier one.
TEST_F(BackupFiles, TheEarlierStateFileIsReadOnceAndMovedToItsNewName) {
  const fs::path folder = *places.app_data_folder;
  const fs::path earlier = folder / std::string(kEarlierBackupStateFile);
  const fs::path current = folder / std::string(kBackupStateFile);
  // Nothing has run yet that would create the data folder, and the stream below does not create
  // folders.
  fs::create_directories(folder);
  BackupState kept;
  kept.last_signature = "signature-1";
  kept.last_backup_file = "/home/adjuster/Ferrowhistle/backup_1.qzb";
  kept.last_success_at = "2025-03-01T09:15:27+00:00";
  std::ofstream(earlier) << backup_state_text(kept);

  // There is no separate step for the move: this first read has to find the earlier file and
  // rename it.
  EXPECT_EQ(backup_activity(places), "2025-03-01T09:15:27+00:00|");
  EXPECT_FALSE(fs::exists(earlier));
  ASSERT_TRUE(fs::exists(current));
  EXPECT_EQ(load_backup_state(places.app_data_folder), kept);

  // Recording a failure must keep the other members, so the signature from the moved file is still
  // expected below.
  record_backup_failure(places.app_data_folder, "disk full");
  std::ofstream(earlier) << backup_state_text(BackupState{.last_signature = "stale"});
  const BackupState read = load_backup_state(places.app_data_folder);
  EXPECT_EQ(read.last_signature, "signature-1");
  EXPECT_EQ(read.last_error, "disk full");
  EXPECT_TRUE(fs::exists(earlier)) << "a stale file beside the current one is left as it is";
}

TEST_F(BackupFiles, PasswordCommands) {
  // Seven accented letters take 14 bytes, so this is refused only if characters are counted. The
  // next call has exactly 8 and passes.
  EXPECT_EQ(set_backup_password(places, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9").error(),
            "Use a backup password of at least 8 characters.");
  ASSERT_TRUE(set_backup_password(places, "12345678"));
  ASSERT_TRUE(remove_backup_password(places));
  // Setting the same password again adds a key instead of reviving the removed one, and the
  // removed one stays in the keyring: two keys, with the ring active again.
  ASSERT_TRUE(set_backup_password(places, "12345678"));
  const auto keyring = read_password_keyring(secrets);
  ASSERT_TRUE(keyring);
  EXPECT_TRUE(keyring->active);
  ASSERT_EQ(keyring->keys.size(), 2u);
  // Fresh salt each time means the same password does not lead to the same key.
  EXPECT_NE(keyring->keys[0].salt, keyring->keys[1].salt);
}

}  // namespace
}  // namespace ferrowhistle::backup
