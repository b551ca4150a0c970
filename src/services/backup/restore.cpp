/*
 * Turns a backup file into stored records, or into a count of what it would bring. Both paths read
 * the plaintext through read_backup_for_restore and parse it into a payload; the preview then only
 * counts and may leave the plaintext in the shared KeptPreview, from which a following restore
 * takes it. The restore merges user data, voice commands and transcriptions under one database
 * lock and one transaction, and does the follow-up work after the commit, once the lock is
 * released. A transcription that fails on its own does not abort the rest, while an error in the
 * other steps rolls everything back.
 */
#include "services/backup/restore.h"

#include <fmt/format.h>

#include "core/log.h"
#include "services/backup/backup_keys.h"
#include "services/backup/kept_preview.h"
#include "services/backup/restore_merge.h"
#include "services/database/database_error.h"
#include "services/database/transaction.h"
#include "services/dictionary/recognition_context.h"
#include "services/dictionary/vocab_sets.h"
#include "services/library/history.h"
#include "services/library/transcription_check.h"
#include "services/voice_commands/command_store.h"

namespace ferrowhistle::backup {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::backup"};

using database::Database;

// A transcription whose own statement failed; the id and error text end up in the sentence built
// by failures_text.
struct FailedRecord {
  std::string id;
  std::string error;
};

// The tally of write_transcriptions. A record lands in exactly one of the four: stored (new or
// overwritten), kept local, failed or skipped, so together they add up to the records given.
struct Written {
  std::uint64_t transcriptions = 0;
  std::uint64_t kept_local = 0;
  std::vector<FailedRecord> failed;
  // Records the pages' save would refuse as well: not stored, counted with the first reason.
  SkippedItems skipped;
};

// The restore is one transaction: a failure before the commit leaves the store as it was.
std::string nothing_changed(std::string text) {
  // An error text may already end in a full stop; this keeps the joined sentences from showing
  // two.
  if (!text.ends_with('.')) text += '.';
  return text + " Nothing was changed.";
}

// Every statement prepared once and run inside the restore's one transaction: a failing record
// is undone by its own statement, so no savepoint per record is needed.
class TranscriptionMerge {
 public:
  // Fails as a whole when either statement cannot be prepared, before a record has been touched.
  static database::Result<TranscriptionMerge> prepare(Database& db) {
    auto stored = db.prepare("SELECT updated_at FROM transcriptions WHERE id = ?1");
    if (!stored) return std::unexpected(stored.error());
    auto upserter = library::TranscriptionUpserter::prepare(db);
    if (!upserter) return std::unexpected(upserter.error());
    return TranscriptionMerge(std::move(*stored), std::move(*upserter));
  }

  // True when the local copy was kept.
  database::Result<bool> merge(const database::TranscriptionRecord& record) {
    // When the local copy is kept, the previous call returns with the statement still on its row.
    // SQLite refuses to bind a statement in that state, so it has to be reset first.
    stored_.reset();
    if (auto bound = stored_.bind_text(1, record.id); !bound) return std::unexpected(bound.error());
    auto row = stored_.step();
    if (!row) return std::unexpected(row.error());
    if (*row) {
      auto local = stored_.text(0);
      // A local row without a readable time does not count as newer, so the backup's record
      // overwrites it.
      if (local && local_copy_is_newer(*local, record.updated_at)) return true;
    }
    // Ends the read on transcriptions before the upsert writes to the same table.
    stored_.reset();
    if (auto stored = upserter_.upsert(record); !stored) return std::unexpected(stored.error());
    return false;
  }

 private:
  TranscriptionMerge(database::Statement stored, library::TranscriptionUpserter upserter)
      : stored_(std::move(stored)), upserter_(std::move(upserter)) {}
  database::Statement stored_;
  library::TranscriptionUpserter upserter_;
};

// Records between two progress events. With 2500 records the events carry 0, 1000, 2000 and, from
// the call after the loop, 2500.
constexpr std::size_t kProgressEvery = 1000;

// Returns an error only when the statements cannot be prepared. A record that fails later is
// logged and collected in failed, and the loop goes on, so the caller still commits the others.
database::Result<Written> write_transcriptions(Database& db, const std::vector<database::TranscriptionRecord>& records,
                                               const RestoreProgress& progress) {
  auto merge = TranscriptionMerge::prepare(db);
  if (!merge) return std::unexpected(merge.error());
  Written written;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& record = records[i];
    if (i % kProgressEvery == 0 && progress) progress(i, records.size());
    // Checked before the merge, so a refused record is counted as skipped even when a newer local
    // copy exists.
    if (auto refused = library::refuse_transcription(record)) {
      written.skipped.add(*refused);
      continue;
    }
    auto result = merge->merge(record);
    if (!result) {
      kLog.warn("Restore: record {} was not saved: {}", record.id, result.error().display());
      written.failed.push_back({record.id, result.error().display()});
    } else if (*result) {
      ++written.kept_local;
    } else {
      ++written.transcriptions;
    }
  }
  // The loop reports only at multiples of kProgressEvery, so this brings the count to its total.
  // For an empty list it is the only call, with 0 of 0.
  if (progress) progress(records.size(), records.size());
  return written;
}

// Names at most five failed records and sums up the others. With 93 stored and 7 failed it gives
// "Restored 93 of 100 transcriptions. 7 could not be restored:", five ids with their errors, then
// ", and 2 more". Kept and skipped records are not part of the 100.
std::string failures_text(const Written& written) {
  std::string list;
  for (std::size_t i = 0; i < written.failed.size() && i < 5; ++i) {
    if (i > 0) list += ", ";
    list += fmt::format("{} ({})", written.failed[i].id, written.failed[i].error);
  }
  const std::string tail =
      written.failed.size() > 5 ? fmt::format(", and {} more", written.failed.size() - 5) : std::string();
  return fmt::format("Restored {} of {} transcriptions. {} could not be restored: {}{}.", written.transcriptions,
                     written.transcriptions + written.failed.size(), written.failed.size(), list, tail);
}

// "2 shortcuts were not restored: {first reason}" for each kind with skipped items.
nlohmann::ordered_json skipped_sentences(const RestoreCounts& counts, const SkippedItems& transcriptions) {
  // Made an array explicitly, because a default json value is null and the summary should carry []
  // when nothing was skipped.
  nlohmann::ordered_json sentences = nlohmann::ordered_json::array();
  const auto add = [&](const SkippedItems& items, std::string_view one, std::string_view many) {
    if (items.count == 0) return;
    sentences.push_back(fmt::format("{} {} not restored: {}", items.count,
                                    items.count == 1 ? fmt::format("{} was", one) : fmt::format("{} were", many),
                                    items.first_reason));
  };
  add(transcriptions, "transcription", "transcriptions");
  add(counts.skipped_terms, "dictionary term", "dictionary terms");
  add(counts.skipped_shortcuts, "text shortcut", "text shortcuts");
  add(counts.skipped_corrections, "learned correction", "learned corrections");
  return sentences;
}

// What write_restore hands out of the transaction. restore_backup uses it only after the commit
// has succeeded.
struct Outcome {
  RestoreCounts counts;
  std::uint64_t voice_commands = 0;
  Written written;
};

// Steps 9 to 11 inside one transaction that the caller opened.
std::expected<Outcome, std::string> write_restore(Database& db, const RestorePayload& payload,
                                                  const RestoreProgress& progress) {
  Outcome outcome;
  // A payload without user data goes straight to its transcriptions, and the counts stay zero.
  if (payload.user_data) {
    auto counts = restore_user_data(db, *payload.user_data);
    if (!counts) return std::unexpected(counts.error());
    outcome.counts = *counts;
    if (!payload.user_data->voice_commands.empty()) {
      // Runs inside the transaction the caller has already opened. An error here is returned and
      // undoes the whole restore, whereas commands that are merely skipped are logged and do not
      // appear in the summary.
      auto imported = database::in_transaction(
          db, [&] { return voice_commands::import_voice_command_list(db, payload.user_data->voice_commands, false); });
      if (!imported)
        return std::unexpected(fmt::format("Restore failed: voice commands: {}", imported.error().display()));
      outcome.voice_commands = imported->added;
      if (imported->skipped != 0) {
        kLog.info("Restore: {} voice command(s) already here or not allowed, skipped", imported->skipped);
      }
    }
  }
  auto written = write_transcriptions(db, payload.transcriptions, progress);
  // Reached only when the statements could not be prepared; failures of single records are inside
  // written and do not stop the commit.
  if (!written) return std::unexpected(fmt::format("Restore failed: {}", written.error().display()));
  outcome.written = std::move(*written);
  return outcome;
}

// The user's sentence for a file that cannot be opened or read (the page answers a password that
// is needed or wrong, and a file only the machine key opens, with a form of its own); the cause
// goes to the log.
std::string read_failure_text(const BackupError& error) {
  kLog.info("The backup could not be opened: {}", error.display());
  return error.sentence();
}

// Settings count only when the file also has user data and the settings are an object with at
// least one member; {} is treated as none. The preview and the summary both ask here, so they
// agree.
bool carries_settings(const RestorePayload& payload) {
  return payload.user_data && payload.settings.is_object() && !payload.settings.empty();
}

// How many of the backup's transcriptions would overwrite a copy here: those whose local copy was
// not changed after the backup's.
database::Result<std::uint64_t> transcriptions_replaced(Database& db,
                                                        const std::vector<database::TranscriptionRecord>& records) {
  // Applies the same time comparison as TranscriptionMerge::merge, but only reads. A record with
  // no local row is new and is not counted; equal or unreadable times count as replaced.
  auto stored = db.prepare("SELECT updated_at FROM transcriptions WHERE id = ?1");
  if (!stored) return std::unexpected(stored.error());
  std::uint64_t replaced = 0;
  for (const auto& record : records) {
    stored->reset();
    if (auto bound = stored->bind_text(1, record.id); !bound) return std::unexpected(bound.error());
    auto row = stored->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) continue;
    auto local = stored->text(0);
    if (!local || !local_copy_is_newer(*local, record.updated_at)) ++replaced;
  }
  return replaced;
}

// Describes how a file was opened, for both keep and take of the KeptPreview. Both sides must
// build it here from the same three values, or a restore would not find the content its preview
// left.
BackupOpening opening_of(const std::filesystem::path& path, const std::optional<std::string>& password,
                         MachineKeyFiles machine_key_files) {
  return {path, password, machine_key_files == MachineKeyFiles::Confirmed};
}

}  // namespace

nlohmann::ordered_json to_json(const RestoreProgressCount& count) {
  return {{"done", count.done}, {"total", count.total}};
}

// Makes up to two attempts. The first uses the device key, the saved passwords and the typed
// password; only if that ends in a Decryption error is the machine key tried alone. Without
// Confirmed, success of the second attempt yields the MachineKeyOnly error instead of the content.
std::expected<SecretText, BackupError> read_backup_for_restore(const BackupPlaces& places,
                                                               const std::filesystem::path& path,
                                                               const std::optional<std::string>& password,
                                                               MachineKeyFiles machine_key_files) {
  const std::string machine_key = derive_machine_key();
  // Stays the machine key when there is no secret store, which the target below relies on to tell
  // the two cases apart.
  std::string device_key = machine_key;
  PasswordKeyring keyring;
  if (places.secrets != nullptr) {
    device_key = get_device_backup_key(places.control, *places.secrets, places.key_lock_file);
    auto read = read_password_keyring(*places.secrets);
    if (read) {
      keyring = std::move(*read);
    } else {
      // An unreadable keyring is not fatal: it stays empty, and the device key or a typed password
      // may still open the file.
      kLog.warn("Restore without saved backup passwords: {}", keyring_problem_text(read.error()));
    }
  }
  // When the secret store cannot serve, the device key is the machine key; a file it opens is
  // still only a machine-key file.
  BackupTarget target = backup_folder_target(places, device_key == machine_key ? std::string() : device_key);
  target.keyring = std::move(keyring);
  auto envelope = open_backup_envelope(path);
  if (!envelope) return std::unexpected(envelope.error());
  auto plain = read_backup_plaintext(*envelope, target, password);
  // Plaintext goes straight back, and so does an error other than Decryption, since another key
  // would not cure it.
  if (plain || plain.error().kind != BackupErrorKind::Decryption) return plain;
  // Holds the machine key and nothing else, and no password is passed with it, so a success below
  // can only be due to that key.
  BackupTarget earlier;
  earlier.device_key = machine_key;
  // Before the user agreed, only whether the machine key opens the file is found out: nothing of
  // a file that anyone could have made is decrypted into memory.
  const bool confirmed = machine_key_files == MachineKeyFiles::Confirmed;
  auto retried = read_backup_plaintext(*envelope, earlier, std::nullopt,
                                       confirmed ? BackupReading::Plaintext : BackupReading::KeyCheck);
  // The first attempt's error is returned rather than this one's, because it tells what went wrong
  // with the keys and password the user actually relies on.
  if (!retried) return plain;
  if (!confirmed) {
    kLog.warn("Restore: the backup opens only with the computed machine key; asking first");
    // Tells the caller to ask the user; calling again with MachineKeyFiles::Confirmed makes the
    // same read return the plaintext.
    return std::unexpected(BackupError{BackupErrorKind::MachineKeyOnly, {}, {}});
  }
  kLog.info("Restored backup with an earlier encryption key");
  return retried;
}

// Goes through read, parse, write and follow-up in that order. Errors up to the commit leave the
// store unchanged; after it, only failed transcriptions still turn the answer into an error, and
// the rest of the restore stays stored.
std::expected<nlohmann::ordered_json, std::string> restore_backup(
    const DatabaseSlot& db_slot, const EngineSlot& engine_slot, platform::Shell& shell, const BackupPlaces& places,
    const std::filesystem::path& path, const std::optional<std::string>& password, MachineKeyFiles machine_key_files) {
  // The content read for the question, when this restore follows it; the file once more otherwise.
  std::optional<SecretText> asked = places.control.kept_preview->take(opening_of(path, password, machine_key_files));
  std::expected<SecretText, BackupError> plain =
      asked ? std::expected<SecretText, BackupError>(std::move(*asked))
            : read_backup_for_restore(places, path, password, machine_key_files);
  asked.reset();
  if (!plain) return std::unexpected(read_failure_text(plain.error()));
  auto payload = parse_restore_payload(*plain, path);
  // Comes before the check of payload so that the plaintext is wiped on the failing path as well.
  plain->wipe();
  if (!payload) return std::unexpected(read_failure_text(payload.error()));
  kLog.info("Restored backup with {} transcriptions", payload->transcriptions.size());

  Outcome outcome;
  {
    // Held for the whole write and released at the end of this block, because the follow-up steps
    // below are given db_slot itself and not the open connection.
    auto db = db_slot->lock();
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    Database& connection = **db;
    // A deferred transaction takes no database lock in SQLite until its first statement reads or
    // writes.
    if (auto begun = connection.execute("BEGIN DEFERRED"); !begun) {
      return std::unexpected(nothing_changed(fmt::format("Restore failed: {}", begun.error().display())));
    }
    // Called from write_transcriptions while the database lock is held, so listeners see progress
    // for records that are not yet committed.
    const RestoreProgress progress = [&shell](std::size_t done, std::size_t total) {
      shell.emit_all(kRestoreProgressEvent, RestoreProgressCount{done, total});
    };
    auto written = write_restore(connection, *payload, progress);
    if (written) {
      // A failed commit is turned into an ordinary write error, so that it takes the same rollback
      // path below.
      if (auto committed = connection.execute("COMMIT"); !committed) {
        written = std::unexpected(fmt::format("Restore failed: {}", committed.error().display()));
      }
    }
    if (!written) {
      // SQLite rolls back by itself on some errors, such as a full disk. Autocommit is then on
      // again and a ROLLBACK would fail, so it is sent only while the transaction is still open.
      if (!connection.autocommit()) (void)connection.execute("ROLLBACK");
      return std::unexpected(nothing_changed(std::move(written.error())));
    }
    outcome = std::move(*written);
  }

  if (payload->user_data && !payload->user_data->vocab_sets.empty()) dictionary::notify_vocab_sets_changed(shell);
  // Recognition works from the dictionary, so its context is rebuilt when terms or corrections
  // changed. The data is already committed, so a failure here is logged and does not fail the
  // restore.
  if (outcome.counts.dictionary != 0 || outcome.counts.learned_corrections != 0) {
    if (auto rebuilt = dictionary::rebuild_recognition_context(db_slot, engine_slot); !rebuilt) {
      kLog.warn("Recognition context not refreshed after restore: {}", rebuilt.error());
    }
  }
  // Learned corrections and transcriptions whose local copy was newer, added together.
  const std::uint64_t kept = outcome.counts.kept_local + outcome.written.kept_local;
  if (kept != 0) kLog.info("Restore: kept {} local record(s) changed after the backup was made", kept);
  // Comes after the commit and the notifications: the other records are stored, so the sentence
  // must not go through nothing_changed. The caller gets this text in place of the summary.
  if (!outcome.written.failed.empty()) return std::unexpected(failures_text(outcome.written));

  const bool has_settings = carries_settings(*payload);
  nlohmann::ordered_json summary;
  summary["transcriptions"] = outcome.written.transcriptions;
  summary["dictionary"] = outcome.counts.dictionary;
  summary["shortcuts"] = outcome.counts.shortcuts;
  summary["learned_corrections"] = outcome.counts.learned_corrections;
  summary["voice_commands"] = outcome.voice_commands;
  // The settings are handed to the caller in the summary, not applied here; null means the file
  // carries none.
  summary["settings"] = has_settings ? payload->settings : nlohmann::ordered_json(nullptr);
  summary["kept_local"] = kept;
  summary["skipped"] = skipped_sentences(outcome.counts, outcome.written.skipped);
  for (const auto& sentence : summary["skipped"]) kLog.warn("Restore: {}", sentence.get<std::string>());
  return summary;
}

// Reads and parses as restore_backup does, but writes nothing to the database. The plaintext is
// not wiped after parsing, because it may be handed to the KeptPreview at the end.
std::expected<nlohmann::ordered_json, std::string> preview_backup(const DatabaseSlot& db_slot,
                                                                  const BackupPlaces& places, Clock& clock,
                                                                  const std::filesystem::path& path,
                                                                  const std::optional<std::string>& password,
                                                                  MachineKeyFiles machine_key_files) {
  KeptPreview& kept = *places.control.kept_preview;
  // Dropped first, so that content from an earlier preview does not stay behind if this one fails.
  kept.discard();
  // The file's state on both sides of the read: content read while it changed is not kept.
  const auto before = backup_file_identity(path);
  auto plain = read_backup_for_restore(places, path, password, machine_key_files);
  if (!plain) return std::unexpected(read_failure_text(plain.error()));
  auto payload = parse_restore_payload(*plain, path);
  if (!payload) return std::unexpected(read_failure_text(payload.error()));
  std::uint64_t replaced = 0;
  {
    // Needed only for the comparison with local rows, so the lock is not held while the file is
    // read and decrypted.
    auto db = db_slot->lock();
    if (!*db) return std::unexpected(std::string(database::kNotInitialized));
    auto counted = transcriptions_replaced(**db, payload->transcriptions);
    if (!counted) return std::unexpected(fmt::format("Restore failed: {}", counted.error().display()));
    replaced = *counted;
  }
  // Lets a file without user data go through the same lines below and report zero for each kind.
  const database::BackupUserData none;
  const database::BackupUserData& user = payload->user_data ? *payload->user_data : none;
  nlohmann::ordered_json preview;
  preview["created_at"] = payload->created_at;
  preview["transcriptions"] = payload->transcriptions.size();
  preview["transcriptions_replaced"] = replaced;
  preview["dictionary"] = user.dictionary.size();
  preview["shortcuts"] = user.shortcuts.size();
  preview["learned_corrections"] = user.learned_corrections.size();
  preview["voice_commands"] = user.voice_commands.size();
  preview["settings"] = carries_settings(*payload);
  // With before set, equality means after is set too, so *after holds a value. If the file changed
  // or its identity could not be read, nothing is kept and the restore reads the file again.
  if (const auto after = backup_file_identity(path); before && after == before) {
    kept.keep(clock, opening_of(path, password, machine_key_files), *after, std::move(*plain));
  }
  return preview;
}

void discard_backup_preview(BackupControl& control) { control.kept_preview->discard(); }

}  // namespace ferrowhistle::backup
