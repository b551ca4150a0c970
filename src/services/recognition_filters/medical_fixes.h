#pragma once
// Repairs a small set of stuttered or misheard medical words.
#include <span>
#include <string>
#include <string_view>

namespace ferrowhistle::recognition_filters {

struct MedicalFix {
  std::string_view heard;
  std::string_view replacement;
};

// The pairs as stored, in table order.
std::span<const MedicalFix> medical_repeat_fixes();

// Applies every pair, longest heard text first, to whole-word matches compared in ASCII
// lowercase; replacements are written as stored.
std::string apply_medical_repeat_fixes(std::string_view text);

}  // namespace ferrowhistle::recognition_filters
