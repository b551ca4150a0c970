#pragma once
// The context rules pass: misrecognitions that only the neighbouring words reveal, per edition.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "services/context_rules/phrase_fixes.h"

namespace ferrowhistle::context_rules {

// "healthcare", "legal" and "insurance" have rules; any other edition, or none, returns the
// text unchanged.
std::string apply_context_rules(std::string_view text, std::optional<std::string_view> edition);

// All 44 phrase pairs; the legal edition uses the first 2, the healthcare edition the rest.
std::span<const PhrasePair> context_phrase_fixes();
std::span<const PhrasePair> legal_phrase_fixes();
std::span<const PhrasePair> healthcare_phrase_fixes();

}  // namespace ferrowhistle::context_rules
