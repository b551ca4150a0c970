#include "services/context_rules/byte_range_edits.h"

#include <algorithm>

namespace ferrowhistle::context_rules {

std::string apply_text_edits(std::string_view text, std::vector<TextEdit> edits) {
  if (edits.empty()) return std::string(text);
  std::stable_sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) { return a.start < b.start; });
  std::string out;
  out.reserve(text.size());
  std::size_t cursor = 0;
  for (const auto& edit : edits) {
    // A rule never produces edits past the text; the guard keeps a faulty one harmless.
    if (edit.start < cursor || edit.end < edit.start || edit.end > text.size()) continue;
    out.append(text.substr(cursor, edit.start - cursor));
    out.append(edit.replacement);
    cursor = edit.end;
  }
  out.append(text.substr(cursor));
  return out;
}

}  // namespace ferrowhistle::context_rules
