#pragma once
// Spoken e-mail and web addresses and claim numbers ("claims at harbor dot com", "AU dash 25 dash
// 40718"): where "dot", "dash" and "at" join their pieces rather than write a mark or a word.
#include <cstddef>
#include <string>
#include <string_view>

namespace ferrowhistle::cleanup {

// "DOT" in capitals at `pos` (ending at `end`) before a word that is no domain's label is the
// acronym ("the driver's DOT card", "DOT number 45521"); "acme DOT com" stays an address.
bool is_written_acronym(std::string_view text, std::size_t pos, std::size_t end);

// "AU dash 25 dash 40718", "I dash 95": the said dash at `pos` stands between the pieces of a claim
// or policy number, or a road's, and is written as a hyphen.
bool dash_joins_identifier(std::string_view text, std::size_t pos, std::size_t end);

// "claims dash intake at northway dot com", "claims at north dash way dot com": the said dash at
// `pos` stands between two labels of a spoken address and joins them as a said hyphen does.
bool dash_joins_address(std::string_view text, std::size_t pos, std::size_t end);

// "safer dot fmcsa dot dot dot gov", "quickmap dot dot dot ca dot gov": the "dot dot dot" from
// `pos` to `end` stands between two labels of a spoken address, so its middle word is the label
// "dot" and not an ellipsis. The address shows itself by a "dot" joining the label before, a
// top-level domain after, or a "dot" and another label after that.
bool dot_dot_dot_is_a_label(std::string_view text, std::size_t pos, std::size_t end);

// "at dot dot texas dot gov", "dana dot ruiz at dot dot state dot ny dot us": the "dot" from `pos`
// to `end` is the first label of an address, "dot", where one more said "dot" follows it and then
// a top-level domain, or a label and another "dot"; not inside an address ("quickmap dot dot dot ca
// dot gov").
bool dot_opens_an_address(std::string_view text, std::size_t pos, std::size_t end);

// Where hyphens written for a said "hyphen" between two words stand in the output: the last one,
// the last one of an earlier word (a local part's, when its domain holds one too), and the output's
// floor as it stood before the first said hyphen of the word that holds the last.
struct SaidHyphens {
  std::size_t last = std::string::npos;
  std::size_t earlier = std::string::npos;
  std::size_t floor = 0;
};

// "claims at harborinsurance dot com": once a said "dot" has joined a domain at the end of `out`,
// the word "at" right before it becomes the address's "@" when the words before "at" are an
// address's local part ("claims@harborinsurance.com", "dana.lee@acme.com"), not a place ("listed
// at autotrader.com"). Nothing before `floor` changes.
void join_address_at(std::string& out, std::size_t floor, const SaidHyphens& hyphens);

}  // namespace ferrowhistle::cleanup
