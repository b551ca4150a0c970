#include "services/database/short_grams.h"

#include <sqlite3.h>

#include <string>

#include "util/text_case.h"
#include "util/utf8.h"

namespace ferrowhistle::database {
namespace {

// The tokenizer keeps no state: one address, never read, serves every table that names it.
char no_state;

int create_tokenizer(void*, const char**, int, Fts5Tokenizer** out) {
  *out = reinterpret_cast<Fts5Tokenizer*>(&no_state);
  return SQLITE_OK;
}

void delete_tokenizer(Fts5Tokenizer*) {}

using TokenCallback = int (*)(void*, int, const char*, int, int, int);

int tokenize(Fts5Tokenizer*, void* context, int flags, const char* bytes, int size, TokenCallback token) {
  if (bytes == nullptr || size <= 0) return SQLITE_OK;
  const std::string_view text(bytes, static_cast<std::size_t>(size));
  if ((flags & FTS5_TOKENIZE_QUERY) != 0) return token(context, 0, bytes, size, 0, size);
  const std::string folded = text::lowercase_each_char(text);
  const std::string_view view(folded);
  // Offsets are into the folded text: the index keeps no positions, so nothing reads them.
  std::size_t previous = std::string_view::npos;
  for (std::size_t pos = 0; pos < view.size();) {
    const std::size_t length = utf8::char_at(view, pos).len;
    const int start = static_cast<int>(pos);
    const int end = static_cast<int>(pos + length);
    if (const int rc = token(context, 0, view.data() + pos, end - start, start, end); rc != SQLITE_OK) return rc;
    if (previous != std::string_view::npos) {
      const int from = static_cast<int>(previous);
      if (const int rc = token(context, 0, view.data() + previous, end - from, from, end); rc != SQLITE_OK) return rc;
    }
    previous = pos;
    pos += length;
  }
  return SQLITE_OK;
}

fts5_api* full_text_api(Database& db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db.handle(), "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK) return nullptr;
  sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  (void)sqlite3_step(statement);
  sqlite3_finalize(statement);
  return api;
}

}  // namespace

Status register_short_gram_tokenizer(Database& db) {
  fts5_api* api = full_text_api(db);
  if (api == nullptr) return std::unexpected(DatabaseError::connection("the full-text module is missing"));
  fts5_tokenizer tokenizer{create_tokenizer, delete_tokenizer, tokenize};
  if (api->xCreateTokenizer(api, std::string(kShortGramTokenizer).c_str(), nullptr, &tokenizer, nullptr) != SQLITE_OK) {
    return std::unexpected(DatabaseError::connection(db.error_message()));
  }
  return {};
}

}  // namespace ferrowhistle::database
