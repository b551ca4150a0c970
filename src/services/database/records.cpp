/*
 * Builds the record for a new transcription, moving the strings in and leaving every field not
 * passed or stamped at its default.
 */
#include "services/database/records.h"

#include "util/time_text.h"

namespace ferrowhistle::database {

TranscriptionRecord new_transcription_record(std::string id, std::string text, std::string source,
                                             std::int64_t duration_ms, double audio_length_secs) {
  TranscriptionRecord record;
  record.id = std::move(id);
  record.text = std::move(text);
  record.source = std::move(source);
  record.duration_ms = duration_ms;
  record.audio_length_secs = audio_length_secs;
  record.created_at = time_text::now_rfc3339_utc();
  // Copied rather than asked of the clock again, so the two times cannot differ.
  record.updated_at = record.created_at;
  return record;
}

}  // namespace ferrowhistle::database
