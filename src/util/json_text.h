#pragma once
// The program's one JSON text form: compact, members in insertion order, strings escaped only where
// JSON requires it (non-ASCII stays raw UTF-8), floats in their shortest round-trip form with a
// fractional ".0" on whole numbers and exponents without "+" ("1e16", "1.5e-7"), non-finite
// floats as null. Standard formatters each differ somewhere, so every answer and record goes
// through here.
#include <nlohmann/json.hpp>

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::json_text {

std::string dump(const nlohmann::ordered_json& value);
void append(std::string& out, const nlohmann::ordered_json& value);

// One float as it appears in the text ("12.0", "0.1", "1e16", "null" when not finite).
std::string format_float(double value);
// One string literal with its quotation marks; invalid UTF-8 becomes U+FFFD.
void append_string(std::string& out, std::string_view text);

// A parsed document together with the member names each object held more than once (the parsed
// value keeps the last of them). Keys of `duplicates` are JSON pointers ("" for the top object,
// "/2" for the third element of the top array).
struct ParsedDocument {
  nlohmann::json value;
  std::map<std::string, std::vector<std::string>> duplicates;

  // The repeated member names of the object at pointer (empty when none).
  const std::vector<std::string>& duplicates_at(const std::string& pointer) const;
};

// A member name as one JSON pointer token ("~" and "/" escaped).
std::string pointer_token(std::string_view key);

// Parses a whole document (only white space may follow it); the error is the reader's message.
std::expected<ParsedDocument, std::string> parse_document(std::string_view text);

}  // namespace ferrowhistle::json_text
