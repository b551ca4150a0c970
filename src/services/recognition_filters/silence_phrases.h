#pragma once
// Stock phrases a recogniser produces on silence or at the end of a window.
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::recognition_filters {

// Domain name of the volunteer subtitling site whose credit line recognisers hallucinate. Not
// known to this build: while empty, the four credit-line entries are left out of the table.
inline constexpr std::string_view kSubtitleCreditDomain = "";

// The lowercase phrases in table order (the outro rule depends on it).
const std::vector<std::string>& silence_phrases();

// The credit-line entries for `domain` ("name.tld"), in table order; empty for an empty domain.
std::vector<std::string> subtitle_credit_phrases(std::string_view domain);

}  // namespace ferrowhistle::recognition_filters
