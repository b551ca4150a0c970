#pragma once
// Reading what a damaged transcription row still holds, for the Library and its exports, which
// list such a row instead of failing: a value of another kind than its column's reads as the
// column's empty value.
#include <string>

#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::database {

// A column as text whatever it holds: a number in digits, anything else that is not text (NULL,
// bytes, text that is not UTF-8) as the empty text.
std::string text_form(const Statement& row, int index);

// The columns of kTranscriptionColumns: a text column holding another kind of value gives its
// text form, a number column holding something else 0, tags that are not text none, and
// is_favorite is true for any value but 0 and NULL, as the starred view reads it.
TranscriptionRecord read_transcription_row_leniently(const Statement& row);

}  // namespace ferrowhistle::database
