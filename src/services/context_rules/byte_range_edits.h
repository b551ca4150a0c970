#pragma once
// Edits a rule collects as byte ranges of the text it read, applied in one left-to-right sweep.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::context_rules {

// Replaces the bytes [start, end) of the text a rule read.
struct TextEdit {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string replacement;
};

// Edits sorted stably by start; an edit starting inside an already applied one is dropped.
std::string apply_text_edits(std::string_view text, std::vector<TextEdit> edits);

}  // namespace ferrowhistle::context_rules
