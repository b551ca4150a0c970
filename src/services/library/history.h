#pragma once
// Saving whole transcription records and listing them newest first.
#include <cstdint>
#include <vector>

#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::library {

using database::Database;
using database::Result;
using database::Status;
using database::TranscriptionRecord;

// Inserts the record, or replaces every column of the row with its id. The row keeps its rowid
// and is changed in place, so the full-text index follows through the update trigger.
Status upsert_transcription(Database& db, const TranscriptionRecord& record);

// Newest first by created_at; a negative limit means no limit.
Result<std::vector<TranscriptionRecord>> get_recent_transcriptions(Database& db, std::int32_t limit);

}  // namespace ferrowhistle::library
