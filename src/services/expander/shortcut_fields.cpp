/*
 * Splits an expansion into literal and field pieces and puts the finished text together again from
 * those pieces and the field values. parse_shortcut_fields scans left to right in one pass;
 * field_specs and assemble_shortcut both take its result and rely on the order of its pieces.
 * Values are matched to fields by position, not by name.
 */
#include "services/expander/shortcut_fields.h"

#include "util/unicode_class.h"

namespace ferrowhistle::expander {
namespace {

bool is_name_char(char c) { return text::is_ascii_alnum(c) || c == '_'; }

// When text[brace] ("{") opens a field, the byte length of its name; otherwise 0.
std::size_t field_name_length(std::string_view text, std::size_t brace) {
  // For "{bp}" with the brace at 0, end stops at 3 and the result is 3 - 0 - 1 = 2. An empty name
  // or a missing closing brace gives 0.
  std::size_t end = brace + 1;
  while (end < text.size() && is_name_char(text[end])) ++end;
  if (end == brace + 1 || end >= text.size() || text[end] != '}') return 0;
  return end - brace - 1;
}

}  // namespace

// Example: in "{a{b}" the first brace opens no field and becomes text, "a" joins it, and the
// second brace opens the field "b", giving the literal "{a" and the field "b".
std::vector<ShortcutPiece> parse_shortcut_fields(std::string_view expansion) {
  std::vector<ShortcutPiece> pieces;
  std::string literal;
  const auto flush = [&] {
    if (!literal.empty()) pieces.push_back({ShortcutPiece::Kind::Literal, std::move(literal)});
    // A moved-from string has no specified content, so it is cleared before it collects the next
    // literal.
    literal.clear();
  };
  std::size_t pos = 0;
  while (true) {
    const std::size_t brace = expansion.find('{', pos);
    if (brace == std::string_view::npos) {
      literal.append(expansion.substr(pos));
      flush();
      return pieces;
    }
    literal.append(expansion.substr(pos, brace - pos));
    if (const std::size_t name = field_name_length(expansion, brace); name > 0) {
      flush();
      pieces.push_back({ShortcutPiece::Kind::Field, std::string(expansion.substr(brace + 1, name))});
      // Skips the name and both braces.
      pos = brace + name + 2;
    } else {
      // The brace is text; what followed it is scanned again.
      literal.push_back('{');
      pos = brace + 1;
    }
  }
}

std::vector<FieldSpec> field_specs(const std::vector<ShortcutPiece>& pieces) {
  std::vector<FieldSpec> specs;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].kind != ShortcutPiece::Kind::Field) continue;
    // The literal is copied as parsed, so date and clipboard tokens in it are still unexpanded.
    FieldSpec spec{pieces[i].text, {}};
    if (i + 1 < pieces.size() && pieces[i + 1].kind == ShortcutPiece::Kind::Literal) {
      spec.following_literal = pieces[i + 1].text;
    }
    specs.push_back(std::move(spec));
  }
  return specs;
}

std::string assemble_shortcut(const std::vector<ShortcutPiece>& pieces,
                              const std::vector<std::optional<std::string>>& values,
                              const PlaceholderSources& sources) {
  std::string out;
  std::size_t field = 0;
  for (const ShortcutPiece& piece : pieces) {
    if (piece.kind == ShortcutPiece::Kind::Literal) {
      out += expand_placeholders(piece.text, sources);
      continue;
    }
    // A field name used twice takes two values: "{a} {a}" with "x" and no second value gives "x
    // ___". A value that is present but empty inserts nothing rather than the blank.
    if (field < values.size() && values[field]) {
      out += *values[field];
    } else {
      out += kFieldBlank;
    }
    ++field;
  }
  return out;
}

}  // namespace ferrowhistle::expander
