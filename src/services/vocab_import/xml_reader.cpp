/*
 * Splits XML text into start tags, end tags and text in one forward scan, and looks up attributes
 * in what a start tag carries. next_xml_event reads the markup at the cursor, steps over comments,
 * processing instructions and "<!" declarations without reporting them, and moves the cursor past
 * what it returns. The cursor is the only state between calls, and no nesting is tracked.
 * Attributes stay unparsed until xml_attribute is asked for one; their values and ordinary text
 * share decode_xml_entities.
 */
#include "services/vocab_import/xml_reader.h"

#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::vocab_import {
namespace {

// Entities farther than this from their "&" are not entities.
constexpr std::size_t kMaxEntityReach = 10;

// Past the first occurrence of marker at or after from, or the end of the text.
std::size_t past(std::string_view text, std::size_t from, std::string_view marker) {
  const std::size_t found = text.find(marker, from);
  return found == std::string_view::npos ? text.size() : found + marker.size();
}

// Takes what follows "&#": "65" and "x41" both give "A" (4 * 16 + 1 = 65). No digits, a stray
// character or a value that is no character gives none, and the caller then keeps the text as
// written.
std::optional<char32_t> character_reference(std::string_view digits) {
  unsigned base = 10;
  if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    unsigned digit = 0;
    if (text::is_ascii_digit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && text::is_ascii_hex_digit(c)) {
      // Setting bit 0x20 lowercases the letter, so "F" and "f" both give 15.
      digit = static_cast<unsigned>((c | 0x20) - 'a' + 10);
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
    // Tested after each digit, not once at the end: the value stays small enough that the next
    // multiplication cannot overflow, however many digits follow.
    if (value > 0x10FFFF) return std::nullopt;
  }
  if (value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
  return static_cast<char32_t>(value);
}

std::optional<char32_t> entity_character(std::string_view name) {
  if (name == "lt") return U'<';
  if (name == "gt") return U'>';
  if (name == "amp") return U'&';
  if (name == "quot") return U'"';
  if (name == "apos") return U'\'';
  if (!name.empty() && name.front() == '#') return character_reference(name.substr(1));
  return std::nullopt;
}

bool is_white(char32_t c) { return text::is_white_space(c); }

// The tag between "<" at start and its ">" (quoted runs may hold ">"); none when it never closes.
std::optional<std::size_t> tag_end(std::string_view text, std::size_t start) {
  char quote = 0;
  for (std::size_t i = start + 1; i < text.size(); ++i) {
    const char c = text[i];
    // Inside quotes only the same quote character ends the run, so an apostrophe within double
    // quotes changes nothing.
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::nullopt;
}

XmlEvent tag_event(std::string_view tag) {
  XmlEvent event;
  if (!tag.empty() && tag.front() == '/') {
    event.kind = XmlEvent::Kind::EndTag;
    event.name = xml_local_name(text::trim_white_space(tag.substr(1)));
    return event;
  }
  event.kind = XmlEvent::Kind::StartTag;
  // Must be read before the slashes are stripped. The stripping keeps "<br/>" from yielding the
  // name "br/".
  event.self_closing = !tag.empty() && tag.back() == '/';
  while (!tag.empty() && tag.back() == '/') tag.remove_suffix(1);
  const std::size_t name_end = utf8::skip_forward(tag, 0, [](char32_t c) { return !is_white(c); });
  event.name = xml_local_name(tag.substr(0, name_end));
  event.attributes = tag.substr(name_end);
  return event;
}

}  // namespace

std::string_view xml_local_name(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Decoded output is not scanned again: "&amp;lt;" becomes "&lt;" and not "<".
std::string decode_xml_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(pos, amp - pos));
    const std::size_t semicolon = text.find(';', amp + 1);
    std::optional<char32_t> decoded;
    if (semicolon != std::string_view::npos && semicolon - amp <= kMaxEntityReach) {
      decoded = entity_character(text.substr(amp + 1, semicolon - amp - 1));
    }
    if (decoded) {
      utf8::append(out, *decoded);
      pos = semicolon + 1;
    } else {
      // Only the "&" itself is passed over, so an entity soon after it is still found: in "& b
      // &lt;" the first "&" stays and the "&lt;" is decoded.
      out.push_back('&');
      pos = amp + 1;
    }
  }
  out.append(text.substr(pos));
  return out;
}

XmlEvent next_xml_event(XmlCursor& cursor) {
  const std::string_view text = cursor.text;
  for (;;) {
    std::size_t& pos = cursor.pos;
    // A default event is EndOfInput, so calls after the end keep returning it.
    if (pos >= text.size()) return {};
    if (text[pos] != '<') {
      const std::size_t end = std::min(text.find('<', pos), text.size());
      XmlEvent event;
      event.kind = XmlEvent::Kind::Text;
      event.text = decode_xml_entities(text.substr(pos, end - pos));
      pos = end;
      return event;
    }
    const std::string_view rest = text.substr(pos);
    if (rest.starts_with("<![CDATA[")) {
      const std::size_t start = pos + 9;
      const std::size_t close = std::min(text.find("]]>", start), text.size());
      XmlEvent event;
      event.kind = XmlEvent::Kind::Text;
      event.text = std::string(text.substr(start, close - start));
      // An unclosed section has close at the end of the text, and adding 3 would put the cursor
      // beyond it.
      pos = std::min(close + 3, text.size());
      return event;
    }
    if (rest.starts_with("<!--")) {
      pos = past(text, pos + 4, "-->");
      continue;
    }
    if (rest.starts_with("<?")) {
      pos = past(text, pos + 2, "?>");
      continue;
    }
    if (rest.starts_with("<!")) {
      const std::size_t close = text.find('>', pos);
      const std::size_t bracket = text.find('[', pos);
      // A "[" before the first ">" means a DOCTYPE with declarations of its own, whose ">"
      // characters must not end it; the skip then runs to "]>". With neither found, both are npos
      // and the else branch ends the input.
      if (bracket < close) {
        pos = past(text, bracket, "]>");
      } else {
        pos = close == std::string_view::npos ? text.size() : close + 1;
      }
      continue;
    }
    const std::optional<std::size_t> close = tag_end(text, pos);
    if (!close) {
      pos = text.size();
      return {};
    }
    const std::string_view tag = text.substr(pos + 1, *close - pos - 1);
    pos = *close + 1;
    return tag_event(tag);
  }
}

std::optional<std::string> xml_attribute(std::string_view attributes, std::string_view wanted) {
  // Each round takes one name="value" pair off the front. Text that does not fit this form ends
  // the search, even if the wanted attribute comes later.
  for (;;) {
    attributes = text::trim_white_space_start(attributes);
    if (attributes.empty()) return std::nullopt;
    const std::size_t equals = attributes.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = text::trim_white_space(attributes.substr(0, equals));
    const std::string_view after = text::trim_white_space_start(attributes.substr(equals + 1));
    if (after.empty() || (after.front() != '"' && after.front() != '\'')) return std::nullopt;
    const std::size_t closing = after.find(after.front(), 1);
    if (closing == std::string_view::npos) return std::nullopt;
    // "id" finds "r:id" as well as "id"; the first match in the tag wins.
    if (name == wanted || xml_local_name(name) == wanted) return decode_xml_entities(after.substr(1, closing - 1));
    attributes = after.substr(closing + 1);
  }
}

}  // namespace ferrowhistle::vocab_import
