#pragma once
// Recognition ends the sign-off line of a letter with a full stop ("Best regards.", "Anna.").
// When the text is a letter (a greeting, a closing line before the last line, or a name
// salutation with a body that addresses the reader) that one full stop is removed.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::cleanup {

// Returns the text with at most one character removed; never fails. Invalid UTF-8 comes out as
// U+FFFD.
std::string format_sign_off(std::string_view text);

// Whether the line, without trailing "!", "," and "." and lowercased, is a closing such as
// "Best regards".
bool is_sign_off_closing(std::string_view line);

// Whether the line opens a letter with a greeting ("Hi Sam", "Dear Ms. Lee", "Good morning").
bool opens_with_greeting(std::string_view line);

// True when every word starts with an uppercase letter and holds only letters, apostrophes and
// hyphens after it (true for no words).
bool all_name_like(const std::vector<std::string_view>& words);

// True when some word, lowercased, is a word a name line never consists of ("done", "ok", ...).
bool any_non_name_word(const std::vector<std::string_view>& words);

// Reads the whitespace-separated words of a text one at a time, each trimmed of characters that
// are not letters or digits at both ends and lowercased (empty for a word without any).
class CleanWordReader {
 public:
  explicit CleanWordReader(std::string_view text) : text_(text) {}
  friend std::optional<std::string> next_clean_word(CleanWordReader& reader);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};
std::optional<std::string> next_clean_word(CleanWordReader& reader);

}  // namespace ferrowhistle::cleanup
