#pragma once
// Fill-in fields of an expansion: a name of ASCII letters, digits and underscores in braces, as in
// "BP {bp}, pulse {pulse}". Anything else in braces ("{}", "{ bp}", "{blood pressure}") is text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/expander/placeholders.h"

namespace ferrowhistle::expander {

// A literal text or a field (its name as written, case kept). Two literals are never adjacent and
// no literal is empty.
struct ShortcutPiece {
  enum class Kind { Literal, Field };
  Kind kind;
  std::string text;

  friend bool operator==(const ShortcutPiece&, const ShortcutPiece&) = default;
};

std::vector<ShortcutPiece> parse_shortcut_fields(std::string_view expansion);

// A field and the literal right after it (empty when another field or the end follows).
struct FieldSpec {
  std::string name;
  std::string following_literal;

  friend bool operator==(const FieldSpec&, const FieldSpec&) = default;
};
std::vector<FieldSpec> field_specs(const std::vector<ShortcutPiece>& pieces);

// The finished text: literals through expand_placeholders, the k-th field as the k-th value
// (inserted as it is) or, when it has none, as the blank.
std::string assemble_shortcut(const std::vector<ShortcutPiece>& pieces,
                              const std::vector<std::optional<std::string>>& values, const PlaceholderSources& sources);

}  // namespace ferrowhistle::expander
