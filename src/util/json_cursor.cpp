/*
 * Reads JSON text from front to back through a single position, handing out values as the caller
 * asks for them. peek() skips white space and judges the next value by its first character, and
 * the readers start from the position it leaves. Containers are opened and then stepped through
 * with a `first` flag that the caller keeps for each one; the depth count rises at an opening
 * bracket and falls at its close. Faults all go through fail(), which throws, so the code after
 * such a call can rely on what was just checked.
 */
#include "util/json_cursor.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <utility>

#include "util/json_text.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::json_cursor {
namespace {

// Deep enough for any record; keeps a hostile file from exhausting the stack.
constexpr int kMaxDepth = 128;

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The base class is built before the member, so the text is formatted while the parameter is still
// whole and only then moved.
JsonReadError::JsonReadError(std::string fault, std::size_t line, std::size_t column)
    : std::runtime_error(fmt::format("{} at line {} column {}", fault, line, column)), fault(std::move(fault)) {}

void Cursor::fail(std::string message) const {
  std::size_t line = 1;
  std::size_t column = 0;
  const std::size_t end = std::min(pos_, text_.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (text_[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  throw JsonReadError(std::move(message), line, column);
}

void Cursor::skip_white_space() {
  while (pos_ < text_.size() && is_white(text_[pos_])) ++pos_;
}

// Consumes white space only, so asking again gives the same answer. The rest of the value is not
// looked at: "tru" counts as Bool here and fails when it is read.
Kind Cursor::peek() {
  skip_white_space();
  if (pos_ >= text_.size()) return Kind::End;
  switch (text_[pos_]) {
    case '{':
      return Kind::Object;
    case '[':
      return Kind::Array;
    case '"':
      return Kind::String;
    case 't':
    case 'f':
      return Kind::Bool;
    case 'n':
      return Kind::Null;
    default:
      return text_[pos_] == '-' || is_digit(text_[pos_]) ? Kind::Number : Kind::Invalid;
  }
}

// The bracket must be the next character. 128 levels may be open at once; the next one fails with
// the position still on its bracket. next_item() takes the level back at the close.
void Cursor::enter() {
  if (++depth_ > kMaxDepth) fail("recursion limit exceeded");
  ++pos_;
}

bool Cursor::open_object() {
  if (peek() != Kind::Object) return false;
  enter();
  return true;
}

bool Cursor::open_array() {
  if (peek() != Kind::Array) return false;
  enter();
  return true;
}

// Looks for the closing bracket before anything else, which lets an empty container end at once.
// From the second item on a comma must come first, and a bracket right after it is refused: in
// "[1,]" the comma is consumed and `]` then fails. On true the position is on the item's first
// character, whatever that is, and the caller has to consume the item before the next call.
bool Cursor::next_item(bool& first, char close, std::string_view inside) {
  // Built only on failure: this runs once per element of lists of millions.
  const auto eof = [inside] { return fmt::format("EOF while parsing {}", inside); };
  skip_white_space();
  if (pos_ >= text_.size()) fail(eof());
  if (text_[pos_] == close) {
    ++pos_;
    --depth_;
    return false;
  }
  if (!first) {
    if (text_[pos_] != ',') fail(fmt::format("expected `,` or `{}`", close));
    ++pos_;
    skip_white_space();
    if (pos_ >= text_.size()) fail(eof());
    if (text_[pos_] == close) fail("trailing comma");
  }
  first = false;
  return true;
}

// Stops just after the colon, so the caller has to read or skip the value before asking for
// another member. A repeated name is handed out again like any other.
bool Cursor::next_member(bool& first, std::string& key) {
  if (!next_item(first, '}', "an object")) return false;
  // next_item() returned true, so there is a character at this position.
  if (text_[pos_] != '"') fail("key must be a string");
  key = read_raw_string();
  skip_white_space();
  if (pos_ >= text_.size()) fail("EOF while parsing an object");
  if (text_[pos_] != ':') fail("expected `:`");
  ++pos_;
  return true;
}

bool Cursor::next_element(bool& first) { return next_item(first, ']', "a list"); }

std::string Cursor::read_raw_string() {
  ++pos_;  // the opening quote
  // Room for the whole string at once: decoded it is never longer than written, and a string that
  // grows in steps leaves copies of its beginning in memory given back (a backup's text among them).
  std::size_t end = pos_;
  while (end < text_.size() && text_[end] != '"') end += text_[end] == '\\' ? 2 : 1;
  std::string out;
  // A backslash as the last character carries the scan one past the text, so the end is cut back
  // before the subtraction.
  out.reserve(std::min(end, text_.size()) - pos_);
  while (true) {
    if (pos_ >= text_.size()) fail("EOF while parsing a string");
    const char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      return out;
    }
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
    // taken for control characters.
    if (static_cast<unsigned char>(c) < 0x20) fail("control character (\\u0000-\\u001F) found while parsing a string");
    if (c != '\\') {
      if (static_cast<unsigned char>(c) >= 0x80) {
        const utf8::Decoded decoded = utf8::decode(text_, pos_);
        if (!decoded.valid) fail("invalid unicode code point");
        out.append(text_.substr(pos_, decoded.length));
        pos_ += decoded.length;
      } else {
        out.push_back(c);
        ++pos_;
      }
      continue;
    }
    ++pos_;
    if (pos_ >= text_.size()) fail("EOF while parsing a string");
    const char escape = text_[pos_++];
    switch (escape) {
      case '"':
      case '\\':
      case '/':
        out.push_back(escape);
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        auto read_unit = [this]() {
          if (pos_ + 4 > text_.size()) fail("EOF while parsing a string");
          int unit = 0;
          for (int i = 0; i < 4; ++i) {
            const int digit = text::ascii_hex_value(text_[pos_ + i]);
            if (digit < 0) fail("invalid escape");
            unit = unit * 16 + digit;
          }
          pos_ += 4;
          return static_cast<char32_t>(unit);
        };
        char32_t code = read_unit();
        // A low surrogate has a meaning only after a high one, which the branch below reads
        // together with it.
        if (code >= 0xDC00 && code <= 0xDFFF) fail("lone leading surrogate in hex escape");
        if (code >= 0xD800 && code <= 0xDBFF) {
          if (pos_ + 2 > text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
            fail("unexpected end of hex escape");
          }
          pos_ += 2;
          const char32_t low = read_unit();
          if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape");
          // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200, which is
          // U+1F600.
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        utf8::append(out, code);
        break;
      }
      default:
        fail("invalid escape");
    }
  }
}

// Near the end of the text substr() returns a shorter piece, which then differs from the word.
// What follows the word is left to the next step: "truex" loses its "true" and leaves the x.
void Cursor::expect_literal(std::string_view word) {
  if (text_.substr(pos_, word.size()) != word) fail("expected value");
  pos_ += word.size();
}

// Checks the JSON grammar itself, as the conversions applied to the token later follow rules of
// their own. The result is a view into the text, so it lives only as long as that does.
std::string_view Cursor::read_number_token(bool& integral) {
  const std::size_t start = pos_;
  integral = true;
  if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
  if (pos_ >= text_.size() || !is_digit(text_[pos_])) fail("invalid number");
  if (text_[pos_] == '0') {
    ++pos_;
    // No digit may follow a leading zero: "0.5" passes, "05" does not.
    if (pos_ < text_.size() && is_digit(text_[pos_])) fail("invalid number");
  } else {
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  if (pos_ < text_.size() && text_[pos_] == '.') {
    integral = false;
    ++pos_;
    if (pos_ >= text_.size() || !is_digit(text_[pos_])) fail("invalid number");
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    integral = false;
    ++pos_;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (pos_ >= text_.size() || !is_digit(text_[pos_])) fail("invalid number");
    while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
  }
  return text_.substr(start, pos_ - start);
}

// Reads a scalar in order to quote it, then goes back, so that the error names the place where the
// value begins. A value that is itself broken throws its own fault instead: an unclosed string is
// reported as such, not as a wrong type.
std::string Cursor::describe_next() {
  const std::size_t start = pos_;
  std::string description;
  switch (peek()) {
    case Kind::Object:
      return "map";
    case Kind::Array:
      return "sequence";
    case Kind::Null:
      return "null";
    case Kind::Bool:
      description = fmt::format("boolean `{}`", read_bool("a boolean"));
      break;
    case Kind::String: {
      description = "string ";
      json_text::append_string(description, read_raw_string());
      break;
    }
    case Kind::Number: {
      bool integral = false;
      const std::string_view token = read_number_token(integral);
      description = fmt::format("{} `{}`", integral ? "integer" : "floating point", token);
      break;
    }
    default:
      return "value";
  }
  pos_ = start;
  return description;
}

// The end of the text and an unknown character are no value of any type and get their own
// messages. Otherwise a 12 where "a name" is expected gives "invalid type: integer `12`, expected
// a name".
void Cursor::fail_type(std::string_view expected) {
  if (peek() == Kind::End) fail("EOF while parsing a value");
  if (peek() == Kind::Invalid) fail("expected value");
  fail(fmt::format("invalid type: {}, expected {}", describe_next(), expected));
}

std::string Cursor::read_string(std::string_view expected) {
  if (peek() != Kind::String) fail_type(expected);
  return read_raw_string();
}

bool Cursor::read_bool(std::string_view expected) {
  if (peek() != Kind::Bool) fail_type(expected);
  if (text_[pos_] == 't') {
    expect_literal("true");
    return true;
  }
  expect_literal("false");
  return false;
}

bool Cursor::take_null() {
  if (peek() != Kind::Null) return false;
  expect_literal("null");
  return true;
}

// Refuses a fraction or exponent as a wrong type, even in "1e2", and a number outside the range as
// a wrong value. With a max of 255, "256" converts but is refused by the comparison; a number too
// large for Integer is refused by from_chars.
template <class Integer>
Integer Cursor::read_integer(std::string_view expected, Integer max) {
  if (peek() != Kind::Number) fail_type(expected);
  const std::size_t start = pos_;
  bool integral = false;
  const std::string_view token = read_number_token(integral);
  if (!integral) {
    // Back to the number's start, because fail_type() reads it again to describe it.
    pos_ = start;
    fail_type(expected);
  }
  // from_chars takes no sign for an unsigned type, so "-0" is refused there too.
  Integer value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || end != token.data() + token.size() || value > max) {
    fail(fmt::format("invalid value: integer `{}`, expected {}", token, expected));
  }
  return value;
}

std::int64_t Cursor::read_i64(std::string_view expected) {
  return read_integer(expected, std::numeric_limits<std::int64_t>::max());
}

std::uint64_t Cursor::read_u64(std::string_view expected, std::uint64_t max) { return read_integer(expected, max); }

double Cursor::read_f64(std::string_view expected) {
  if (peek() != Kind::Number) fail_type(expected);
  bool integral = false;
  // strtod() needs a terminating zero, while the token is followed directly by the rest of the
  // text.
  const std::string token(read_number_token(integral));
  return std::strtod(token.c_str(), nullptr);
}

nlohmann::ordered_json Cursor::read_any() { return read_any_value(); }

nlohmann::ordered_json Cursor::read_any_value() {
  switch (peek()) {
    case Kind::Object: {
      enter();
      nlohmann::ordered_json object = nlohmann::ordered_json::object();
      bool first = true;
      // Each level has its own key, so nested objects do not disturb it. A name that comes twice
      // keeps its first place and takes the later value.
      std::string key;
      while (next_member(first, key)) object[key] = read_any_value();
      return object;
    }
    case Kind::Array: {
      enter();
      nlohmann::ordered_json array = nlohmann::ordered_json::array();
      bool first = true;
      while (next_element(first)) array.push_back(read_any_value());
      return array;
    }
    case Kind::String:
      return read_raw_string();
    case Kind::Bool:
      return read_bool("a boolean");
    case Kind::Null:
      expect_literal("null");
      return nullptr;
    case Kind::Number: {
      bool integral = false;
      const std::string token(read_number_token(integral));
      // Tries the narrowest fit first: 9223372036854775808 is one too large for int64_t and
      // becomes unsigned, while 18446744073709551616 fits neither and ends as a double. The
      // token's form is already checked, so the error code alone decides.
      if (integral) {
        std::int64_t signed_value = 0;
        if (std::from_chars(token.data(), token.data() + token.size(), signed_value).ec == std::errc()) {
          return signed_value;
        }
        std::uint64_t unsigned_value = 0;
        if (std::from_chars(token.data(), token.data() + token.size(), unsigned_value).ec == std::errc()) {
          return unsigned_value;
        }
      }
      return std::strtod(token.c_str(), nullptr);
    }
    // fail() does not return, so this case never runs on into the next.
    case Kind::End:
      fail("EOF while parsing a value");
    default:
      fail("expected value");
  }
}

// Builds the value and drops it: skipped text is checked as strictly as text that is kept, and
// needs the memory for as long as it is read.
void Cursor::skip_value() { (void)read_any(); }

void Cursor::expect_end() {
  skip_white_space();
  if (pos_ < text_.size()) fail("trailing characters");
}

}  // namespace ferrowhistle::json_cursor
