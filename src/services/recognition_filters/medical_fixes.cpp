/*
 * Replaces whole-word matches from a fixed table, one pass over the text per pair, each pass
 * reading the result of the one before. The table is sorted and lowercased once, on first use, and
 * then shared by later calls.
 */
#include "services/recognition_filters/medical_fixes.h"

#include <algorithm>
#include <array>
#include <vector>

#include "util/text_case.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::recognition_filters {

namespace {

// Capitals in a heard text don't matter, as it is lowercased before matching, but a replacement
// goes in as written: "Disease disease" becomes "disease".
constexpr std::array<MedicalFix, 22> kFixes{{
    {"mellitus mellitus mellitus", "mellitus"},
    {"mellitus mellitus", "mellitus"},
    {"hemoglobin hemoglobin", "hemoglobin"},
    {"peripheral peripheral", "peripheral"},
    {"disease disease", "disease"},
    {"peptide peptide", "peptide"},
    {"estimated estimated estimated", "estimated"},
    {"estimated estimated", "estimated"},
    {"objective objective", "objective"},
    {"level level", "level"},
    {"panel panel", "panel"},
    {"bibascular", "bibasilar"},
    {"bibasillar", "bibasilar"},
    {"bibacillus", "bibasilar"},
    {"bibacular", "bibasilar"},
    {"bibacillate", "bibasilar"},
    {"ascaltation", "auscultation"},
    {"razuvastatin", "rosuvastatin"},
    {"Razuvastat", "rosuvastatin"},
    {"razuvastinin", "rosuvastatin"},
    {"rosuvastinin", "rosuvastatin"},
    {"a afebrile", "afebrile"},
}};

struct PreparedFix {
  std::string heard_lower;
  std::string_view replacement;
};

// Longest heard text first so that a triple stutter is not half-fixed by the double's pair.
const std::vector<PreparedFix>& prepared_fixes() {
  static const std::vector<PreparedFix> fixes = [] {
    // Sorts a copy, so medical_repeat_fixes still shows table order; pairs of equal length keep
    // that order too.
    std::vector<MedicalFix> ordered(kFixes.begin(), kFixes.end());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const MedicalFix& a, const MedicalFix& b) { return a.heard.size() > b.heard.size(); });
    std::vector<PreparedFix> out;
    for (const MedicalFix& fix : ordered) out.push_back({text::ascii_lowercase(fix.heard), fix.replacement});
    return out;
  }();
  return fixes;
}

std::string apply_fix(const std::string& text, const PreparedFix& fix) {
  // ASCII lowercasing keeps every byte in its place, so offsets found in `lowered` also hold in
  // `text`, whose own case is kept outside the matches.
  const std::string lowered = text::ascii_lowercase(text);
  std::size_t found = lowered.find(fix.heard_lower);
  if (found == std::string::npos) return text;

  std::string out;
  std::size_t copied = 0;
  while (found != std::string::npos) {
    const std::size_t end = found + fix.heard_lower.size();
    // A letter or digit on either side means part of a longer word: "razuvastat" doesn't match
    // inside "razuvastatins".
    if (!utf8::char_before_is(text, found, text::is_letter_or_decimal_digit) &&
        !utf8::char_at_is(text, end, text::is_letter_or_decimal_digit)) {
      out.append(text, copied, found - copied);
      out.append(fix.replacement);
      // `copied` marks the end of the input already dealt with; a rejected match leaves it alone,
      // so those bytes go out with the next piece or the tail.
      copied = end;
      found = lowered.find(fix.heard_lower, end);
    } else {
      // Every heard text starts with an ASCII letter, so the next search starts one byte on.
      found = lowered.find(fix.heard_lower, found + 1);
    }
  }
  out.append(text, copied);
  return out;
}

}  // namespace

std::span<const MedicalFix> medical_repeat_fixes() { return kFixes; }

std::string apply_medical_repeat_fixes(std::string_view text) {
  std::string out = utf8::sanitize(text);
  // Four "mellitus" in a row become two by the triple's pair, then one by the double's.
  for (const PreparedFix& fix : prepared_fixes()) out = apply_fix(out, fix);
  return out;
}

}  // namespace ferrowhistle::recognition_filters
