#include "services/library/search.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "services/database/lenient_rows.h"
#include "services/database/row_readers.h"
#include "services/database/search_rank.h"
#include "services/database/transaction.h"
#include "services/library/history.h"
#include "services/library/rows.h"

namespace ferrowhistle::library {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

void append_fts_string(std::string& out, std::string_view content, bool prefix) {
  if (content.empty()) return;
  if (!out.empty()) out.push_back(' ');
  out.push_back('"');
  for (char c : content) {
    if (c == '"') out.push_back('"');
    // FTS5 reads its query up to the first NUL; the tokenizer splits words at a NUL like at any
    // other control character, so a blank says the same.
    out.push_back(c == '\0' ? ' ' : c);
  }
  out.push_back('"');
  if (prefix) out.push_back('*');
}

}  // namespace

std::string fts_query_from_text(std::string_view text) {
  std::string query;
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_blank(text[i])) {
      ++i;
      continue;
    }
    if (text[i] == '"') {
      const std::size_t closing = text.find('"', i + 1);
      if (closing != std::string_view::npos) {
        const std::string_view phrase = text.substr(i + 1, closing - i - 1);
        i = closing + 1;
        const bool prefix = i < text.size() && text[i] == '*';
        while (i < text.size() && text[i] == '*') ++i;
        append_fts_string(query, phrase, prefix);
        continue;
      }
      // A lone quote is an ordinary character of its word.
    }
    std::size_t end = i;
    while (end < text.size() && !is_blank(text[end])) ++end;
    std::string_view word = text.substr(i, end - i);
    i = end;
    bool prefix = false;
    while (word.size() > 1 && word.back() == '*') {
      word.remove_suffix(1);
      prefix = true;
    }
    if (word == "*") continue;
    append_fts_string(query, word, prefix);
  }
  return query;
}

Result<std::vector<TranscriptionRecord>> search_transcriptions(Database& db, std::string_view text,
                                                               std::int32_t limit) {
  // Rows that cannot be among the first `limit` are dropped before the sort, so a word found in
  // most rows sorts a few hundred scores instead of all of them. The inner LIMIT keeps SQLite from
  // merging the two queries, which would score each row twice. Only rowids are sorted; the records
  // of the first `limit` are read afterwards, in that order.
  if (limit == 0) return std::vector<TranscriptionRecord>{};
  const std::string query = fts_query_from_text(text);
  // Nothing to rank by: the newest, as the Library shows them.
  if (query.empty()) return get_recent_transcriptions(db, limit);
  auto ranked = db.prepare(fmt::format(
      "SELECT rowid FROM (SELECT rowid, fw_bm25_top(transcriptions_fts, ?2) AS score FROM transcriptions_fts "
      "WHERE transcriptions_fts MATCH ?1 LIMIT -1) WHERE score < {} ORDER BY score",
      database::kOutsideTopScore));
  if (!ranked) return std::unexpected(ranked.error());
  if (auto bound = ranked->bind_text(1, query); !bound) return std::unexpected(bound.error());
  if (auto bound = ranked->bind_int64(2, limit); !bound) return std::unexpected(bound.error());
  auto record =
      db.prepare(fmt::format("SELECT {} FROM transcriptions WHERE rowid = ?1", database::kTranscriptionColumns));
  if (!record) return std::unexpected(record.error());
  std::vector<TranscriptionRecord> found;
  while (limit < 0 || std::cmp_less(found.size(), limit)) {
    auto row = ranked->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto rowid = ranked->int64(0);
    if (!rowid) return std::unexpected(rowid.error());
    record->reset();
    if (auto bound = record->bind_int64(1, *rowid); !bound) return std::unexpected(bound.error());
    auto present = record->step();
    if (!present) return std::unexpected(present.error());
    if (!*present) continue;  // an index entry without its row: the join of a search skips it too
    found.push_back(database::read_transcription_row_leniently(*record));
  }
  return found;
}

Result<std::optional<bool>> toggle_favorite(Database& db, std::string_view id, std::string_view now) {
  auto update = db.prepare("UPDATE transcriptions SET is_favorite = NOT is_favorite, updated_at = ?2 WHERE id = ?1");
  if (!update) return std::unexpected(update.error());
  if (auto bound = update->bind_text(1, id); !bound) return std::unexpected(bound.error());
  if (auto bound = update->bind_text(2, now); !bound) return std::unexpected(bound.error());
  if (auto ran = update->run(); !ran) return std::unexpected(ran.error());

  auto select = db.prepare("SELECT is_favorite FROM transcriptions WHERE id = ?1");
  if (!select) return std::unexpected(select.error());
  if (auto bound = select->bind_text(1, id); !bound) return std::unexpected(bound.error());
  auto row = select->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<bool>();
  auto value = select->int64(0);
  if (!value) return std::unexpected(value.error());
  return std::optional<bool>(*value != 0);
}

Result<bool> delete_transcription(Database& db, std::string_view id) {
  auto statement = db.prepare("DELETE FROM transcriptions WHERE id = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_text(1, id); !bound) return std::unexpected(bound.error());
  if (auto ran = statement->run(); !ran) return std::unexpected(ran.error());
  return db.changes() > 0;
}

Result<std::int64_t> delete_transcriptions(Database& db, std::span<const std::string> ids) {
  if (ids.empty()) return 0;
  // Well under the parameters SQLite allows in one statement.
  constexpr std::size_t kIdsPerStatement = 500;
  return database::in_transaction(db, [&]() -> Result<std::int64_t> {
    std::int64_t deleted = 0;
    for (std::size_t start = 0; start < ids.size(); start += kIdsPerStatement) {
      const std::span<const std::string> part = ids.subspan(start, std::min(kIdsPerStatement, ids.size() - start));
      std::string placeholders;
      for (std::size_t i = 0; i < part.size(); ++i) placeholders += i == 0 ? "?" : ",?";
      auto statement = db.prepare("DELETE FROM transcriptions WHERE id IN (" + placeholders + ")");
      if (!statement) return std::unexpected(statement.error());
      for (std::size_t i = 0; i < part.size(); ++i) {
        if (auto bound = statement->bind_text(static_cast<int>(i + 1), part[i]); !bound)
          return std::unexpected(bound.error());
      }
      if (auto ran = statement->run(); !ran) return std::unexpected(ran.error());
      deleted += db.changes();
    }
    return deleted;
  });
}

}  // namespace ferrowhistle::library
