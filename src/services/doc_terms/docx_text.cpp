/*
 * Pulls the readable text out of a Word file's bytes. The main part is unzipped, its UTF-8
 * repaired, and the XML walked tag by tag with no parser and no tree. Text is copied only while
 * inside a w:t element, with its entities decoded on the way out, and paragraph ends, tabs and
 * breaks become white space so that words on either side stay apart.
 */
#include "services/doc_terms/docx_text.h"

#include <fmt/format.h>

#include <charconv>

#include "services/doc_terms/doc_pages.h"
#include "services/vocab_import/zip_reader.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::doc_terms {
namespace {

// The entity between "&" and ";" (exclusive); none when it names nothing, so it is dropped.
std::string decode_entity(std::string_view name) {
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "amp") return "&";
  if (name == "quot") return "\"";
  if (name == "apos") return "'";
  if (name.size() < 2 || name[0] != '#') return {};
  std::string_view digits = name.substr(1);
  int base = 10;
  // Hexadecimal form: "#x41" leaves "41" in base 16, which is 65, the letter A. The decimal form
  // "#65" gives the same.
  if (digits[0] == 'x' || digits[0] == 'X') {
    digits.remove_prefix(1);
    base = 16;
  }
  if (digits.empty()) return {};
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // The number must use up all the digits, so "#12z" decodes to nothing instead of to 12.
  if (error != std::errc() || end != digits.data() + digits.size()) return {};
  // Surrogates and values past the last code point have no UTF-8 form.
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
  return utf8::encode(static_cast<char32_t>(value));
}

void append_decoded(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) break;
    out.append(text.substr(pos, amp - pos));
    const std::size_t semi = text.find(';', amp + 1);
    // An ampersand with no semicolon within reach is kept as plain text, so "AT&T" passes through
    // whole. Nine characters are enough for the longest code point, "#x10FFFF", which takes eight.
    if (semi == std::string_view::npos || semi - amp - 1 > 9) {
      out.push_back('&');
      pos = amp + 1;
      continue;
    }
    out += decode_entity(text.substr(amp + 1, semi - amp - 1));
    pos = semi + 1;
  }
  out.append(text.substr(pos));
}

}  // namespace

std::string docx_body_text(std::string_view xml) {
  std::string out;
  bool in_run = false;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = xml.find('<', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = xml.find('>', open + 1);
    if (close == std::string_view::npos) break;
    if (in_run) append_decoded(out, xml.substr(pos, open - pos));
    const std::string_view tag = xml.substr(open + 1, close - open - 1);
    const bool closing = !tag.empty() && tag[0] == '/';
    const bool self_closing = !tag.empty() && tag.back() == '/';
    std::string_view name = closing ? tag.substr(1) : tag;
    // The name stops at white space or a slash, so 'w:t xml:space="preserve"' gives "w:t" and
    // "w:tab/" gives "w:tab".
    std::size_t name_end = 0;
    while (name_end < name.size() && !text::is_ascii_white_space(name[name_end]) && name[name_end] != '/') ++name_end;
    name = name.substr(0, name_end);
    if (name == "w:t") {
      // A self-closing w:t has no closing tag to follow, so it must not switch the run on.
      in_run = !closing && !self_closing;
    } else if (name == "w:p" && closing) {
      out.push_back('\n');
    } else if (name == "w:tab" || name == "w:br" || name == "w:cr") {
      out.push_back(' ');
    }
    pos = close + 1;
    // Tested once per tag, so the output can pass the limit by the last piece of text added.
    if (out.size() > kMaxDocTextBytes) break;
  }
  return out;
}

std::expected<std::string, std::string> read_docx_text(std::string_view bytes) {
  auto entry = vocab_import::read_zip_entry(bytes, "word/document.xml", vocab_import::kZipEntryLimit);
  if (!entry) return std::unexpected(std::string(vocab_import::display(entry.error())));
  return docx_body_text(utf8::sanitize(*entry));
}

std::string docx_failure_reason(std::string_view error) { return fmt::format("could not be read ({})", error); }

}  // namespace ferrowhistle::doc_terms
