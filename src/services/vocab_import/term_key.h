#pragma once
// When a term is "the same term" as a stored one, decided once for the import's review, its insert
// and the merge: the same dictionary::term_key, in the same set (named as the sets table compares
// names), and where the category counts, of the same category.
#include <string>
#include <string_view>

namespace ferrowhistle::vocab_import {

// The category trimmed, with "medical" in any ASCII case counted as "healthcare".
std::string canonical_category(std::string_view category);

// Keys are joined with a byte that valid UTF-8 never holds.
std::string same_term_key(std::string_view term, std::string_view set);
std::string same_term_key(std::string_view term, std::string_view set, std::string_view category);

}  // namespace ferrowhistle::vocab_import
