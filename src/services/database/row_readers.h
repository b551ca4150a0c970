#pragma once
// One row of a query into one record, by column position. Text members need TEXT holding valid
// UTF-8, booleans an INTEGER (true when not 0), floats REAL or INTEGER; JSON list columns read
// leniently (text that is not an array of strings is the empty list) but must not be NULL.
#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::database {

// id, term, alternatives, category, use_in_prompt, specialty, created_at, user_modified, vocab_set
Result<DictionaryTerm> read_dictionary_term_row(const Statement& row);
// id, trigger, expansion, category, case_sensitive, enabled, created_at, spoken_name (NULL: empty)
Result<ExpanderSnippet> read_expander_snippet_row(const Statement& row);
// id, phrase, steps, enabled, created_at, updated_at: the command without its steps, and the
// steps as stored (read_voice_command_rows parses them).
struct VoiceCommandRow {
  VoiceCommand command;
  std::string steps_json;
};
Result<VoiceCommandRow> read_voice_command_row(const Statement& row);
// name, active, term count
Result<VocabSet> read_vocab_set_row(const Statement& row);
// id, name, edition, sets, created_at, imported_at, term count, shortcut count
Result<PackSummary> read_vocab_pack_row(const Statement& row);
// id, text, source, duration_ms, audio_length_secs, created_at, updated_at, is_favorite, tags,
// COALESCE(target_app, '')
Result<TranscriptionRecord> read_transcription_row(const Statement& row);
// id, category
Result<DeletedPreloadedTerm> read_tombstone_row(const Statement& row);
// id, original, corrected, occurrence_count, auto_added, created_at, updated_at
Result<CorrectionCandidate> read_correction_candidate_row(const Statement& row);

// The columns every transcription query selects, in read_transcription_row's order.
inline constexpr std::string_view kTranscriptionColumns =
    "id, text, source, duration_ms, audio_length_secs, created_at, updated_at, is_favorite, tags, "
    "COALESCE(target_app, '')";

}  // namespace ferrowhistle::database
