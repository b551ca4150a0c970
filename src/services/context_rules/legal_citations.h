#pragma once
// Dictated legal citations rewritten into citation form: case names, statutes and court rules.
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::context_rules {

// Rewrites citations; a text without one comes back unchanged byte for byte.
std::string format_legal_citations(std::string_view text);

// The callers' gate: formats only for the "legal" edition while `enabled` (the user's setting);
// otherwise returns the text unchanged.
std::string format_legal_citations_for_edition(std::string_view text, std::optional<std::string_view> edition,
                                               bool enabled);

}  // namespace ferrowhistle::context_rules
