#include "services/dictation/transcription_save.h"

#include <fmt/format.h>

#include "core/log.h"
#include "services/audit/audit_writer.h"
#include "services/audit/edition_state.h"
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
  if (entry.target_app) {
    record.target_app = *entry.target_app;
  } else if (auto target = entry.targets != nullptr ? paste::stored_previous_app(*entry.targets) : std::nullopt) {
    record.target_app = std::move(target->name);
  }
  return record;
}

}  // namespace

std::optional<std::string> save_transcription_to_history(const DatabaseSlot& db, const TranscriptionToSave& entry,
                                                         bool auto_save) {
  auto connection = db->lock();
  if (!*connection) return std::nullopt;
  const database::TranscriptionRecord record = record_of(entry);
  if (!auto_save) {
    kLog.info("Auto-save is off, not writing this {} to history", entry.kind);
    return std::nullopt;
  }
  if (auto saved = library::upsert_transcription(**connection, record); !saved) {
    kLog.error("Could not save transcription {} to history: {}", record.id, saved.error().display());
    return std::string(kHistoryNotSavedWarning);
  }
  return std::nullopt;
}

void audit_transcription_complete(const DatabaseSlot& db, std::string_view source, double duration_secs,
                                  std::string_view text, std::string_view event_type) {
  audit::append_audit_entry(db, event_type, audit::current_edition(), source, duration_secs,
                            database::count_words(text));
}

std::vector<std::string> words_still_in(std::vector<std::string> spelled, std::string_view text) {
  std::erase_if(spelled, [&](const std::string& word) { return text.find(word) == std::string_view::npos; });
  return spelled;
}

std::string joined_warning(std::optional<std::string> first, std::string_view second) {
  if (!first || first->empty()) return std::string(second);
  return fmt::format("{} {}", *first, second);
}

}  // namespace ferrowhistle::dictation
