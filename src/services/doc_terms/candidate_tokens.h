#pragma once
// Splitting a page of document text into the tokens the candidate finder looks at, with the marks
// it needs: sentence and line starts, capital-letter lines, "v." of case names, punctuation.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::doc_terms {

struct DocToken {
  std::string_view text;  // possessive "'s" stripped
  std::size_t start = 0;  // byte offsets into the page text
  std::size_t end = 0;
  bool sentence_start = false;
  bool line_start = false;
  bool in_caps_line = false;
  bool is_abbrev = false;  // "v" or "vs" followed by a full stop
  bool punct_after = false;
};

enum class CaseShape { Capitalised, AllCaps, Lower, Other };

std::vector<DocToken> tokenize_page(std::string_view text);
CaseShape case_shape(std::string_view token);

}  // namespace ferrowhistle::doc_terms
