#pragma once
// The strict readers of the shared records from a JSON cursor, as backup files hold them: exact
// keys, unknown keys skipped, a key twice refused, missing required keys refused, defaults for
// the rest, and the array form with the fields in order.
#include "services/database/records.h"
#include "util/json_cursor.h"

namespace ferrowhistle::database {

using json_cursor::Cursor;

TranscriptionRecord read_transcription(Cursor& cursor);
DictionaryTerm read_dictionary_term(Cursor& cursor);
DeletedPreloadedTerm read_deleted_term(Cursor& cursor);
ExpanderSnippet read_snippet(Cursor& cursor);
SeededShortcut read_seeded_shortcut(Cursor& cursor);
CorrectionCandidate read_correction(Cursor& cursor);
VocabSet read_vocab_set(Cursor& cursor);
VoiceCommandStep read_step(Cursor& cursor);
VoiceCommand read_voice_command(Cursor& cursor);
BackupPack read_backup_pack(Cursor& cursor);
BackupUserData read_backup_user_data(Cursor& cursor);

}  // namespace ferrowhistle::database
