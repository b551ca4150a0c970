/*
 * Turns the words spoken for one field into the text written there. One pass over the words folds
 * "over", "point" and "percent" into the number before them, and the joined result then loses
 * trailing punctuation and any sign the template already supplies. Only after that is the whole
 * value tried as a number word and then as an identifier, depending on the field's name. A value
 * that fits neither is returned as joined.
 */
#include "services/expander/field_values.h"

#include <vector>

#include "services/expander/field_knowledge.h"
#include "services/expander/field_words.h"
#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/words.h"

namespace ferrowhistle::expander {
namespace {

// Stricter than is_number, allowing no comma or full stop, so the "point" step cannot add a second
// decimal point: "98.6 point 2" is left as spoken.
bool all_digits(std::string_view word) {
  if (word.empty()) return false;
  for (char c : word) {
    if (!text::is_ascii_digit(c)) return false;
  }
  return true;
}

// Digits and full stops beginning with a digit; trailing commas ignored.
bool is_number(std::string_view word) {
  while (!word.empty() && word.back() == ',') word.remove_suffix(1);
  // Commas were dropped from this local view only; the caller's word still has them, which is why
  // the "over" step trims them itself.
  if (word.empty() || !text::is_ascii_digit(word.front())) return false;
  for (char c : word) {
    if (!text::is_ascii_digit(c) && c != '.') return false;
  }
  return true;
}

std::string without_trailing(std::string word, std::string_view chars) {
  while (!word.empty() && chars.find(word.back()) != std::string_view::npos) word.pop_back();
  return word;
}

// Digit groups separated by spaces or hyphens, as the digits alone.
std::optional<std::string> identifier_digits(std::string_view value) {
  // Built as text, not as a number, so leading zeros survive: "00 12-34" gives "001234". A letter
  // or other sign rejects the whole value.
  std::string digits;
  for (char c : value) {
    if (text::is_ascii_digit(c)) {
      digits.push_back(c);
    } else if (c != ' ' && c != '-') {
      return std::nullopt;
    }
  }
  if (digits.empty()) return std::nullopt;
  return digits;
}

}  // namespace

std::string write_field_value(std::string_view spoken, const FieldSpec& field) {
  const std::vector<std::string_view> words = text::split_words(spoken);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string lower = text::ascii_lowercase(words[i]);
    const bool has_next = i + 1 < words.size();
    // Looks back at the last written word and ahead at the next spoken one, then skips the latter.
    // "120, over 80" becomes "120/80", which is no longer a number by is_number, so a second
    // "over" is kept as a word.
    if ((lower == "over" || lower == "/") && !out.empty() && has_next && is_number(out.back()) &&
        is_number(words[i + 1])) {
      out.back() = without_trailing(out.back(), ",.") + "/" + std::string(words[i + 1]);
      ++i;
    } else if (lower == "point" && !out.empty() && has_next && all_digits(out.back()) && all_digits(words[i + 1])) {
      out.back() += "." + std::string(words[i + 1]);
      ++i;
    } else if (lower == "percent" && !out.empty() && is_number(out.back())) {
      out.back() += "%";
    } else {
      out.emplace_back(words[i]);
    }
  }
  std::string value = without_trailing(text::join_words(out), ",:;");
  const std::string_view literal = field.following_literal;
  // With "%" following the field in the template, "95%" is written as "95" so the sign is not
  // doubled. The emptiness checks must come before front and back, which are undefined on empty
  // strings.
  if (!literal.empty() && (literal.front() == '%' || literal.front() == '.') && !value.empty() &&
      value.back() == literal.front()) {
    value.pop_back();
  }
  if (is_numeric_field(field.name)) {
    // The whole value must be one listed word: "Twelve" becomes "12", while "twenty five" passes
    // through unchanged.
    if (const auto number = number_word_value(text::ascii_lowercase(value))) return std::to_string(*number);
  }
  if (is_identifier_field(field.name)) {
    if (auto digits = identifier_digits(value)) return *digits;
  }
  return value;
}

}  // namespace ferrowhistle::expander
