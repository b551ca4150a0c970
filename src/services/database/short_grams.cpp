#include "services/database/short_grams.h"

#include <sqlite3.h>

#include <algorithm>
#include <bitset>
#include <string>
#include <vector>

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

// Gives each token once: the index keeps only which rows hold it, and a dictation repeats most of
// its pairs. Offsets are into the folded text; the index keeps no positions, so nothing reads them.
int give_ascii_grams(std::string_view text, void* context, TokenCallback token) {
  std::bitset<128> single;
  std::bitset<128 * 128> pairs;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int at = static_cast<int>(i);
    if (c == 0) continue;  // a NUL is never a term: see has_nul
    if (!single.test(c)) {
      single.set(c);
      if (const int rc = token(context, 0, text.data() + i, 1, at, at + 1); rc != SQLITE_OK) return rc;
    }
    if (i == 0 || text[i - 1] == '\0') continue;
    const std::size_t pair = static_cast<unsigned char>(text[i - 1]) * 128u + c;
    if (!pairs.test(pair)) {
      pairs.set(pair);
      if (const int rc = token(context, 0, text.data() + i - 1, 2, at - 1, at + 1); rc != SQLITE_OK) return rc;
    }
  }
  return SQLITE_OK;
}

// The full-text module keeps its pending terms as C strings, so a term holding a NUL byte would be
// cut short and the index would no longer match its rows: such characters and pairs are left out.
bool has_nul(std::string_view gram) { return gram.find('\0') != std::string_view::npos; }

int give_grams(std::string_view text, void* context, TokenCallback token) {
  std::vector<std::string_view> grams;
  grams.reserve(2 * text.size());
  std::size_t previous = std::string_view::npos;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = utf8::char_at(text, pos).len;
    grams.push_back(text.substr(pos, length));
    if (previous != std::string_view::npos) grams.push_back(text.substr(previous, pos + length - previous));
    previous = pos;
    pos += length;
  }
  std::sort(grams.begin(), grams.end());
  grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
  for (const std::string_view gram : grams) {
    if (has_nul(gram)) continue;
    const int start = static_cast<int>(gram.data() - text.data());
    const int end = start + static_cast<int>(gram.size());
    if (const int rc = token(context, 0, gram.data(), end - start, start, end); rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

int tokenize(Fts5Tokenizer*, void* context, int flags, const char* bytes, int size, TokenCallback token) {
  if (bytes == nullptr || size <= 0) return SQLITE_OK;
  const std::string_view text(bytes, static_cast<std::size_t>(size));
  if ((flags & FTS5_TOKENIZE_QUERY) != 0) return has_nul(text) ? SQLITE_OK : token(context, 0, bytes, size, 0, size);
  if (utf8::is_ascii(text)) return give_ascii_grams(text::ascii_lowercase(text), context, token);
  return give_grams(text::lowercase_each_char(text), context, token);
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
    return std::unexpected(db.last_failure(DatabaseErrorKind::Connection));
  }
  return {};
}

}  // namespace ferrowhistle::database
