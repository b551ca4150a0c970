/*
 * Writes JSON values as compact text, and parses text while noting the names its objects repeat.
 * Writing is one recursion over the value that adds to a single output string, with separate steps
 * for strings and floating point numbers. Parsing is done by the library, whose events feed
 * DuplicateTracker; the parsed value keeps one member per name, so repeats can be seen only during
 * the parse. They are filed under the JSON pointer of their object, and a lookup must spell that
 * pointer with the same escapes as pointer_token().
 */
#include "util/json_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "util/utf8.h"

namespace ferrowhistle::json_text {
namespace {

// Lays out a shortest digit string the way the text form wants it. digits holds the significant
// digits, point the position of the decimal point counted from their start.
void append_layout(std::string& out, std::string_view digits, int point) {
  // The value is 0.digits times ten to the power of point. "12345" with point 3 gives 123.45, "15"
  // with point 2 gives 15.0, and "1" with point -4 gives 0.00001. Outside -4 to 16 the exponent
  // form is used: 1e15 is written out in full, 1e16 is not.
  const int length = static_cast<int>(digits.size());
  const int trailing = point - length;  // power of ten of the last digit
  if (trailing >= 0 && point <= 16) {
    out.append(digits);
    out.append(static_cast<std::size_t>(trailing), '0');
    out.append(".0");
  } else if (point > 0 && point <= 16) {
    out.append(digits.substr(0, static_cast<std::size_t>(point)));
    out.push_back('.');
    out.append(digits.substr(static_cast<std::size_t>(point)));
  } else if (point > -5 && point <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits);
  } else {
    // One digit stands before the decimal point here, so the exponent is one less than point: "15"
    // with point -6 gives 1.5e-7.
    out.push_back(digits.front());
    if (length > 1) {
      out.push_back('.');
      out.append(digits.substr(1));
    }
    out.push_back('e');
    out.append(std::to_string(point - 1));
  }
}

void append_float(std::string& out, double value) {
  // JSON has no way to write infinity or NaN.
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  // Shortest round-trip digits in scientific form, e.g. "-1.5e-07".
  char buffer[64];
  // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
  // the result's error code is not looked at.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exponent_text = text.substr(e + 1);
  // from_chars accepts a minus sign but no plus.
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  // Scientific form has one digit before the point, hence the 1. Zero arrives as "0e+00" and
  // leaves as "0.0".
  append_layout(out, digits, exponent + 1);
}

template <class Json>
void append_value(std::string& out, const Json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    case Type::discarded:
      out.append("null");
      return;
    case Type::boolean:
      out.append(value.template get<bool>() ? "true" : "false");
      return;
    case Type::number_integer:
      out.append(std::to_string(value.template get<std::int64_t>()));
      return;
    // Kept apart from the signed case: read as int64_t, a value above 9223372036854775807 would
    // come out negative.
    case Type::number_unsigned:
      out.append(std::to_string(value.template get<std::uint64_t>()));
      return;
    case Type::number_float:
      append_float(out, value.template get<double>());
      return;
    case Type::string:
      append_string(out, value.template get_ref<const std::string&>());
      return;
    // JSON has no binary type, so the bytes become a list of numbers: 1 and 255 give [1,255].
    case Type::binary: {
      out.push_back('[');
      bool first = true;
      for (std::uint8_t byte : value.get_binary()) {
        if (!first) out.push_back(',');
        first = false;
        out.append(std::to_string(byte));
      }
      out.push_back(']');
      return;
    }
    case Type::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        append_value(out, element);
      }
      out.push_back(']');
      return;
    }
    case Type::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        append_string(out, key);
        out.push_back(':');
        append_value(out, member);
      }
      out.push_back('}');
      return;
    }
  }
}

// Follows the parser's events to know where each object sits and which names it repeats.
class DuplicateTracker {
 public:
  // Keeps a reference, so the map has to outlive the tracker.
  explicit DuplicateTracker(std::map<std::string, std::vector<std::string>>& found) : found_(found) {}

  // frames_ holds the containers open at this moment, the innermost last. Returning true tells the
  // parser to keep the value.
  bool on_event(nlohmann::json::parse_event_t event, const nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    switch (event) {
      case Event::object_start:
        // The pointer is worked out before the new frame is added, while the last frame is still
        // the parent.
        frames_.push_back({false, 0, {}, {}, {}, child_pointer()});
        break;
      case Event::array_start:
        frames_.push_back({true, 0, {}, {}, {}, child_pointer()});
        break;
      case Event::key: {
        Frame& frame = frames_.back();
        frame.key = parsed.get<std::string>();
        // insert() reports false from the second use of a name on; the search then keeps a name
        // used three times from being listed twice.
        if (!frame.seen.insert(frame.key).second &&
            std::find(frame.repeated.begin(), frame.repeated.end(), frame.key) == frame.repeated.end()) {
          frame.repeated.push_back(frame.key);
        }
        break;
      }
      case Event::object_end:
      case Event::array_end: {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        if (!frame.repeated.empty()) found_[frame.pointer] = std::move(frame.repeated);
        // Has to follow the pop: the container that just closed was itself an element of the one
        // that is now last.
        element_done();
        break;
      }
      case Event::value:
        element_done();
        break;
    }
    return true;
  }

 private:
  struct Frame {
    bool is_array;
    // The place of the element being read; it stays 0 in an object.
    std::size_t index;
    std::string key;
    std::set<std::string> seen;
    std::vector<std::string> repeated;
    std::string pointer;
  };

  // The outermost container has the empty pointer. In [{"a/b":{}}] the object in the list is "/0"
  // and the inner one "/0/a~1b".
  std::string child_pointer() const {
    if (frames_.empty()) return {};
    const Frame& parent = frames_.back();
    return parent.pointer + "/" + (parent.is_array ? std::to_string(parent.index) : pointer_token(parent.key));
  }
  // Only arrays count; in an object the next key event names the next member.
  void element_done() {
    if (!frames_.empty() && frames_.back().is_array) ++frames_.back().index;
  }

  std::vector<Frame> frames_;
  std::map<std::string, std::vector<std::string>>& found_;
};

constexpr bool is_plain_ascii(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

}  // namespace

// Writes the text in quotes with the escapes JSON requires. Valid UTF-8 is copied as it is and a
// broken sequence becomes U+FFFD, so the output is valid UTF-8 for any input.
void append_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t pos = 0; pos < text.size();) {
    // Plain ASCII needs no escape: copy the whole run at once.
    std::size_t plain = pos;
    while (plain < text.size() && is_plain_ascii(static_cast<unsigned char>(text[plain]))) ++plain;
    if (plain > pos) {
      out.append(text.substr(pos, plain - pos));
      pos = plain;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c >= 0x80) {
      const utf8::Decoded decoded = utf8::decode(text, pos);
      if (decoded.valid) {
        out.append(text.substr(pos, decoded.length));
      } else {
        utf8::append(out, utf8::kReplacement);
      }
      pos += decoded.length;
      continue;
    }
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\t':
        out.append("\\t");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\r':
        out.append("\\r");
        break;
      default:
        if (c < 0x20) {
          out.append(fmt::format("\\u{:04x}", c));
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++pos;
  }
  out.push_back('"');
}

std::string format_float(double value) {
  std::string out;
  append_float(out, value);
  return out;
}

void append(std::string& out, const nlohmann::ordered_json& value) { append_value(out, value); }

std::string dump(const nlohmann::ordered_json& value) {
  std::string out;
  append_value(out, value);
  return out;
}

// Works in one pass over the key, so the tilde of an escape just written is not escaped again:
// "a/b" gives "a~1b" and "~1" gives "~01".
std::string pointer_token(std::string_view key) {
  std::string token;
  for (char c : key) {
    if (c == '~') {
      token.append("~0");
    } else if (c == '/') {
      token.append("~1");
    } else {
      token.push_back(c);
    }
  }
  return token;
}

const std::vector<std::string>& ParsedDocument::duplicates_at(const std::string& pointer) const {
  // Shared by all lookups that find nothing, so that a reference can be returned in that case too.
  static const std::vector<std::string> kNone;
  const auto it = duplicates.find(pointer);
  return it == duplicates.end() ? kNone : it->second;
}

std::expected<ParsedDocument, std::string> parse_document(std::string_view text) {
  ParsedDocument document;
  DuplicateTracker tracker(document.duplicates);
  try {
    // The callback refers to the tracker instead of holding a copy, so that all events reach the
    // same frames. If the parser throws, the names gathered so far are dropped with the document.
    document.value = nlohmann::json::parse(
        text.begin(), text.end(), [&tracker](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
          return tracker.on_event(event, parsed);
        });
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  return document;
}

}  // namespace ferrowhistle::json_text
