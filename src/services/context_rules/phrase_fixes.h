#pragma once
// Case-insensitive fixes of whole phrases the recogniser mishears.
#include <span>
#include <string>
#include <string_view>

namespace ferrowhistle::context_rules {

// A heard phrase (lowercase) and its correct spelling (capitals as they must appear).
struct PhrasePair {
  std::string_view heard;
  std::string_view correct;
};

// Each pair in order, over the result of the previous one: whole-phrase matches ignoring ASCII
// case; a capital at the match start capitalises the correct phrase.
std::string apply_phrase_fixes(std::string_view text, std::span<const PhrasePair> pairs);

}  // namespace ferrowhistle::context_rules
