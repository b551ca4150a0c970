#pragma once
// The case-citation phase of the citation pass: "Smith versus Jones five forty seven U.S. one
// twenty three" -> "Smith v. Jones, 547 U.S. 123".
#include <vector>

#include "services/context_rules/byte_range_edits.h"
#include "services/context_rules/citation_tokens.h"

namespace ferrowhistle::context_rules {

void collect_case_citation_edits(const CitationText& ct, std::vector<TextEdit>& edits);

}  // namespace ferrowhistle::context_rules
