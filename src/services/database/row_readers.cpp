/*
 * Copies the current row of a query into a record, addressing columns by position, so a SELECT
 * must list them in the order of the indexes used here. The strict readers assign column after
 * column through a RowReader, which remembers the first error and ignores what follows, and finish
 * then gives either the whole record or that error. read_transcription_row_leniently is the
 * exception: it handles each column on its own, puts a substitute where a value does not fit, and
 * cannot fail.
 */
#include "services/database/row_readers.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "services/database/json_fields.h"
#include "services/database/lenient_rows.h"

namespace ferrowhistle::database {
namespace {

// Collects the first failure of a row's columns so a mapping reads as a list of assignments.
class RowReader {
 public:
  explicit RowReader(const Statement& row) : row_(row) {}

  void text(int index, std::string& target) { take(row_.text(index), target); }
  // NULL has to be caught by column type beforehand, because reading it as text would count as a
  // failure of the row.
  void text_or_empty(int index, std::string& target) {
    if (row_.column_type(index) == ColumnType::Null) {
      target.clear();
    } else {
      text(index, target);
    }
  }
  // Any value but 0 is true, so 2 and -1 are too. flag64 differs only in the width it reads.
  void flag32(int index, bool& target) {
    std::int32_t value = 0;
    take(row_.int32(index), value);
    target = value != 0;
  }
  void flag64(int index, bool& target) {
    std::int64_t value = 0;
    take(row_.int64(index), value);
    target = value != 0;
  }
  void integer(int index, std::int64_t& target) { take(row_.int64(index), target); }
  void real(int index, double& target) { take(row_.real(index), target); }
  void list(int index, std::vector<std::string>& target) {
    std::string stored;
    take(row_.text(index), stored);
    // After a failure, here or in an earlier column, stored is still empty and not the column's
    // text, so there is nothing to parse.
    if (!error_) target = json_fields::lenient_string_list(stored);
  }
  void count(int index, std::uint64_t& target) {
    std::int64_t value = 0;
    take(row_.int64(index), value);
    // A negative count becomes 0; cast directly, -1 would turn into 18446744073709551615.
    target = static_cast<std::uint64_t>(std::max<std::int64_t>(value, 0));
  }

  template <class T>
  Result<T> finish(T record) {
    // The record may be partly filled at this point, so an error replaces it completely.
    if (error_) return std::unexpected(std::move(*error_));
    return record;
  }

 private:
  template <class T>
  void take(Result<T> value, T& target) {
    // Later columns are still read, as the argument is evaluated before the call, but their values
    // and errors are dropped. The caller therefore sees the leftmost failure.
    if (error_) return;
    if (!value) {
      error_ = std::move(value.error());
      return;
    }
    target = std::move(*value);
  }

  // Only a reference: a RowReader lives within one reader function, while the statement stays on
  // that row.
  const Statement& row_;
  std::optional<DatabaseError> error_;
};

}  // namespace

Result<DictionaryTerm> read_dictionary_term_row(const Statement& row) {
  RowReader read(row);
  DictionaryTerm term;
  read.text(0, term.id);
  read.text(1, term.term);
  read.list(2, term.alternatives);
  read.text(3, term.category);
  read.flag32(4, term.use_in_prompt);
  read.text(5, term.specialty);
  read.text(6, term.created_at);
  read.flag64(7, term.user_modified);
  read.text(8, term.vocab_set);
  return read.finish(std::move(term));
}

Result<ExpanderSnippet> read_expander_snippet_row(const Statement& row) {
  RowReader read(row);
  ExpanderSnippet snippet;
  read.text(0, snippet.id);
  read.text(1, snippet.trigger);
  read.text(2, snippet.expansion);
  read.text(3, snippet.category);
  read.flag32(4, snippet.case_sensitive);
  read.flag32(5, snippet.enabled);
  read.text(6, snippet.created_at);
  read.text_or_empty(7, snippet.spoken_name);
  return read.finish(std::move(snippet));
}

Result<VoiceCommandRow> read_voice_command_row(const Statement& row) {
  RowReader read(row);
  VoiceCommandRow result;
  read.text(0, result.command.id);
  read.text(1, result.command.phrase);
  read.text(2, result.steps_json);
  read.flag64(3, result.command.enabled);
  read.text(4, result.command.created_at);
  read.text(5, result.command.updated_at);
  return read.finish(std::move(result));
}

Result<VocabSet> read_vocab_set_row(const Statement& row) {
  RowReader read(row);
  VocabSet set;
  std::uint64_t count = 0;
  read.text(0, set.name);
  read.flag64(1, set.active);
  read.count(2, count);
  // Set even when the count is 0, so a set read from the database has its term_count, and to_json
  // writes it.
  set.term_count = count;
  return read.finish(std::move(set));
}

Result<PackSummary> read_vocab_pack_row(const Statement& row) {
  RowReader read(row);
  PackSummary pack;
  read.text(0, pack.id);
  read.text(1, pack.name);
  read.text(2, pack.edition);
  read.list(3, pack.sets);
  read.text(4, pack.created_at);
  read.text(5, pack.imported_at);
  read.count(6, pack.term_count);
  read.count(7, pack.shortcut_count);
  return read.finish(std::move(pack));
}

Result<TranscriptionRecord> read_transcription_row(const Statement& row) {
  RowReader read(row);
  TranscriptionRecord record;
  read.text(0, record.id);
  read.text(1, record.text);
  read.text(2, record.source);
  read.integer(3, record.duration_ms);
  read.real(4, record.audio_length_secs);
  read.text(5, record.created_at);
  read.text(6, record.updated_at);
  read.flag32(7, record.is_favorite);
  read.list(8, record.tags);
  read.text(9, record.target_app);
  return read.finish(std::move(record));
}

// Integer is tried before real because real also accepts integers, and a large one such as
// 9007199254740993 would lose its last digit as a double. So 42 gives "42", and a value that fits
// none of the three, such as NULL, gives an empty string.
std::string text_form(const Statement& row, int index) {
  if (auto text = row.text(index)) return std::move(*text);
  if (auto integer = row.int64(index)) return std::to_string(*integer);
  if (auto real = row.real(index)) return fmt::format("{}", *real);
  return {};
}

TranscriptionRecord read_transcription_row_leniently(const Statement& row) {
  TranscriptionRecord record;
  record.id = text_form(row, 0);
  record.text = text_form(row, 1);
  record.source = text_form(row, 2);
  record.duration_ms = row.int64(3).value_or(0);
  record.audio_length_secs = row.real(4).value_or(0.0);
  record.created_at = text_form(row, 5);
  record.updated_at = text_form(row, 6);
  // Follows the condition is_favorite != 0 of the starred index in schema.cpp: NULL is not
  // starred, 0 and 0.0 are not, 0.5 is, and a value that is no number falls back to 1.0 and counts
  // as starred.
  record.is_favorite = row.column_type(7) == ColumnType::Null ? false : row.real(7).value_or(1.0) != 0.0;
  // Tags that are not text leave the list empty.
  if (auto tags = row.text(8)) record.tags = json_fields::lenient_string_list(*tags);
  record.target_app = text_form(row, 9);
  return record;
}

Result<DeletedPreloadedTerm> read_tombstone_row(const Statement& row) {
  RowReader read(row);
  DeletedPreloadedTerm term;
  read.text(0, term.id);
  read.text(1, term.category);
  return read.finish(std::move(term));
}

Result<CorrectionCandidate> read_correction_candidate_row(const Statement& row) {
  RowReader read(row);
  CorrectionCandidate candidate;
  read.integer(0, candidate.id);
  read.text(1, candidate.original);
  read.text(2, candidate.corrected);
  read.integer(3, candidate.occurrence_count);
  read.flag64(4, candidate.auto_added);
  read.text(5, candidate.created_at);
  read.text(6, candidate.updated_at);
  return read.finish(std::move(candidate));
}

}  // namespace ferrowhistle::database
