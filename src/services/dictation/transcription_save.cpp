/*
 * Turns a finished transcription into a history row and an audit entry. With an open connection
 * both go through save_and_audit_in_one_write, which tries one transaction first and falls back to
 * two separate writes when that transaction is lost. Without one, the audit entry takes another
 * route and a wanted save becomes a warning. The optional string passed back is text for the user:
 * nullopt means there is nothing to report, not that a row was stored.
 */
#include "services/dictation/transcription_save.h"

#include <fmt/format.h>

#include "core/log.h"
#include "services/audit/audit_writer.h"
#include "services/audit/edition_state.h"
#include "services/database/database.h"
#include "services/database/transaction.h"
#include "services/database/word_count.h"
#include "services/library/history.h"
#include "services/paste/paste_targets.h"
#include "util/time_text.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::transcription"};

database::TranscriptionRecord record_of(const TranscriptionToSave& entry) {
  database::TranscriptionRecord record;
  record.id = entry.id;
  record.text = entry.text;
  record.source = entry.source;
  record.duration_ms = entry.duration_ms;
  record.audio_length_secs = entry.audio_length_secs;
  record.created_at = time_text::now_rfc3339_utc();
  record.updated_at = record.created_at;
  // A given target_app wins even when it is an empty string. The remembered target is read only
  // when the field is nullopt and targets is not null; otherwise the record keeps its default.
  if (entry.target_app) {
    record.target_app = *entry.target_app;
  } else if (auto target = entry.targets != nullptr ? paste::stored_previous_app(*entry.targets) : std::nullopt) {
    record.target_app = std::move(target->name);
  }
  return record;
}

// Answers nullopt both for a stored record and for auto-save being off, so a caller cannot tell
// the two apart from the result.
std::optional<std::string> save_record(database::Database& db, const TranscriptionToSave& entry, bool auto_save) {
  const database::TranscriptionRecord record = record_of(entry);
  if (!auto_save) {
    kLog.info("Auto-save is off, not writing this {} to history", entry.kind);
    return std::nullopt;
  }
  if (auto saved = library::upsert_transcription(db, record); !saved) {
    kLog.error("Could not save transcription {} to history: {}", record.id, saved.error().display());
    return std::string(database::is_full(saved.error()) ? kHistoryFullWarning : kHistoryNotSavedWarning);
  }
  return std::nullopt;
}

audit::AuditEvent audit_event(audit::EditionState& editions, std::string_view event_type, std::string_view source,
                              double duration_secs, std::string_view text) {
  return audit::AuditEvent{std::string(event_type), editions.resolve(editions.current()), std::string(source),
                           duration_secs, database::count_words(text)};
}

// One commit, so one round of file syncs, for both rows. A failure that ends the transaction
// rather than one statement undoes both writes; they are then made one by one, as unbatched.
std::optional<std::string> save_and_audit_in_one_write(database::Database& db, const TranscriptionToSave& entry,
                                                       bool auto_save, const audit::AuditEvent& event) {
  std::optional<std::string> not_saved;
  const auto together = database::in_transaction(db, [&]() -> database::Status {
    not_saved = save_record(db, entry, auto_save);
    // SQLite can roll back a whole transaction when a statement fails, and autocommit is then on
    // again. Going on would write the audit entry outside any transaction, so the error makes
    // in_transaction fail and sends control to the separate writes. A save that fails without
    // ending the transaction passes this check: its warning stays in not_saved and the audit entry
    // is still committed.
    if (db.autocommit()) return std::unexpected(database::DatabaseError::query("the history save ended the write"));
    audit::write_audit_entry_or_log(db, event);
    if (db.autocommit()) return std::unexpected(database::DatabaseError::query("the audit entry ended the write"));
    return {};
  });
  if (together) return not_saved;
  kLog.warn("History and audit entries written one by one: {}", together.error().display());
  // The first answer belongs to a write that was undone, so it is replaced. The record is built
  // again with a new timestamp, while the audit event is the same one.
  not_saved = save_record(db, entry, auto_save);
  audit::write_audit_entry_or_log(db, event);
  return not_saved;
}

}  // namespace

std::optional<std::string> save_and_audit_transcription(audit::EditionState& editions, const DatabaseSlot& db,
                                                        const TranscriptionToSave& entry, bool auto_save,
                                                        std::string_view event_type, double duration_secs) {
  {
    // The guard lives through the whole combined write. The inner block lets it go before
    // append_audit_entry is given the same slot.
    auto connection = db->lock();
    if (*connection) {
      return save_and_audit_in_one_write(**connection, entry, auto_save,
                                         audit_event(editions, event_type, entry.source, duration_secs, entry.text));
    }
  }
  audit::append_audit_entry(editions, db, event_type, editions.current(), entry.source, duration_secs,
                            database::count_words(entry.text));
  // With auto-save off nothing was meant to be stored, so a closed library is no reason for a
  // warning.
  if (!auto_save) return std::nullopt;
  kLog.error("Could not save transcription {} to history: the library is not open", entry.id);
  return std::string(kHistoryClosedWarning);
}

// Order and duplicates are kept. The match ignores word boundaries: in "start now", "art" stays
// and "Art" is dropped.
std::vector<std::string> words_still_in(std::vector<std::string> spelled, std::string_view text) {
  std::erase_if(spelled, [&](const std::string& word) { return text.find(word) == std::string_view::npos; });
  return spelled;
}

// An empty first counts as none, which avoids a leading space: "A." and "B." give "A. B.", while
// "" and "B." give "B.".
std::string joined_warning(std::optional<std::string> first, std::string_view second) {
  if (!first || first->empty()) return std::string(second);
  return fmt::format("{} {}", *first, second);
}

}  // namespace ferrowhistle::dictation
