#include "services/dictionary/term_input.h"

#include "util/trim.h"

namespace ferrowhistle::dictionary {

bool is_blank_term(std::string_view term) { return text::trim_white_space(term).empty(); }

std::vector<std::string> clean_alternatives(const std::vector<std::string>& alternatives) {
  std::vector<std::string> cleaned;
  cleaned.reserve(alternatives.size());
  for (const std::string& alternative : alternatives) {
    const std::string_view trimmed = text::trim_white_space(alternative);
    if (!trimmed.empty()) cleaned.emplace_back(trimmed);
  }
  return cleaned;
}

}  // namespace ferrowhistle::dictionary
