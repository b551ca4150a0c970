#pragma once
// Saving whole transcription records and listing them newest first.
#include <cstdint>
#include <utility>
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

// The same upsert prepared once, for writers of many records in a row (restore).
class TranscriptionUpserter {
 public:
  static Result<TranscriptionUpserter> prepare(Database& db);
  Status upsert(const TranscriptionRecord& record);

 private:
  explicit TranscriptionUpserter(database::Statement statement) : statement_(std::move(statement)) {}
  database::Statement statement_;
};

// Newest first by created_at, then by id (the Library's order); a negative limit means no limit.
Result<std::vector<TranscriptionRecord>> get_recent_transcriptions(Database& db, std::int32_t limit);

}  // namespace ferrowhistle::library
