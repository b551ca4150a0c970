/*
 * Counts words in one forward pass over UTF-8 text and offers the same count to SQL, so C++
 * callers and queries agree. The pass keeps one flag, whether the last character was inside a
 * word, and adds one only on entering a word.
 */
#include "services/database/word_count.h"

#include <sqlite3.h>

#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::database {
namespace {

void word_count_function(sqlite3_context* context, int, sqlite3_value** arguments) {
  if (sqlite3_value_type(arguments[0]) != SQLITE_TEXT) {
    sqlite3_result_int64(context, 0);
    return;
  }
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
  // sqlite3_value_text may convert the value's encoding, so the byte count is asked for after it.
  const int size = sqlite3_value_bytes(arguments[0]);
  // SQLite gives a null pointer when it runs out of memory; such a value counts as no words.
  if (bytes == nullptr) {
    sqlite3_result_int64(context, 0);
    return;
  }
  sqlite3_result_int64(context, count_words(std::string_view(bytes, static_cast<std::size_t>(size))));
}

}  // namespace

std::int64_t count_words(std::string_view text) {
  std::int64_t words = 0;
  bool in_word = false;
  for (std::size_t pos = 0; pos < text.size();) {
    // Most dictation is ASCII: skip the decoder for it (the statistics sum over every row).
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      const bool space = byte == 0x20 || (byte >= 0x09 && byte <= 0x0D);
      // For "a  b" the count rises at a and at b; the second space changes nothing.
      if (!space && !in_word) ++words;
      in_word = !space;
      ++pos;
      continue;
    }
    const utf8::Decoded decoded = utf8::decode(text, pos);
    // An invalid sequence decodes as U+FFFD, which is a word character.
    const bool space = decoded.valid && text::is_white_space(decoded.scalar);
    if (!space && !in_word) ++words;
    in_word = !space;
    pos += decoded.length;
  }
  return words;
}

Status register_word_count(Database& db) {
  if (sqlite3_create_function_v2(db.handle(), "fw_word_count", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 word_count_function, nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(db.last_failure(DatabaseErrorKind::Connection));
  }
  return {};
}

}  // namespace ferrowhistle::database
