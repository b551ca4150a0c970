#pragma once
// Bounds on texts a person hands the program: how much of a text a message quotes back, and the
// checks a text passes before it is stored.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::text {

// How many characters of a person's text a message quotes: enough to recognise it.
inline constexpr std::size_t kQuotedChars = 40;

// The text's first max_chars characters for a message, followed by "…" when it was longer;
// invalid UTF-8 replaced.
std::string quoted_prefix(std::string_view text, std::size_t max_chars = kQuotedChars);

// How long a name (a path, an argument) may be and still be quoted whole in a message.
inline constexpr std::size_t kNamedWholeChars = 300;

// The text for a message that names it: whole when it has up to kNamedWholeChars characters, else
// its beginning and its length, "/home/a/b…" (7,000,000 characters); never the whole of a long
// text, which would make the message as long. Invalid UTF-8 replaced.
std::string named_briefly(std::string_view text);

// Where line breaks belong (a whole dictation, a shortcut's expansion) tab, line feed and carriage
// return are allowed; every other control character (U+0000–U+001F, U+007F–U+009F) never is.
enum class LineBreaks { Refused, Allowed };
bool has_control_character(std::string_view text, LineBreaks line_breaks = LineBreaks::Refused);

// The rule for one stored text: its name in sentences ("A term", "Alternatives"), how many
// characters it may have, and whether line breaks belong in it.
struct StoredText {
  std::string_view name;
  std::size_t max_chars;
  LineBreaks line_breaks = LineBreaks::Refused;
};

// Nothing when the text may be stored; otherwise "{name} can be up to {max} characters." or
// "{name} cannot contain control characters.", the length tested first.
std::optional<std::string> refuse_stored_text(std::string_view text, const StoredText& rule);

}  // namespace ferrowhistle::text
