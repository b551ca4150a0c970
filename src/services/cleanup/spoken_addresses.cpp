#include "services/cleanup/spoken_addresses.h"

#include <algorithm>
#include <array>
#include <vector>

#include "services/cleanup/sentence_words.h"
#include "services/cleanup/spoken_marks.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {
namespace {

// Mailbox names that an address is spoken with ("claims at harbor dot com"). Any other single word
// before "at" is a verb, a noun or a pronoun of the sentence ("listed at autotrader dot com").
constexpr std::array<std::string_view, 14> kMailboxWords{
    "admin",     "billing", "claims",  "contact",     "estimates", "info",    "inquiries",
    "enquiries", "intake",  "noreply", "subrogation", "sales",     "support", "underwriting"};

// The last label of a domain, after which a capital "DOT" is the address's dot and not the acronym.
constexpr std::array<std::string_view, 16> kTopLevelDomains{"com", "net", "org", "edu", "gov", "mil", "int", "info",
                                                            "biz", "io",  "co",  "us",  "uk",  "ca",  "de",  "ai"};

// "AU dash 25 dash 40718": pieces of letters and digits, one of them holding a digit, are read
// out as a claim or policy number; its dashes are hyphens. A piece without a digit is a code in
// capitals ("AU"), not a word of the sentence ("5 dash the roof", "2019 dash I think").
bool identifier_piece(std::string_view piece) {
  return !piece.empty() && std::all_of(piece.begin(), piece.end(), text::is_ascii_alnum) &&
         (std::any_of(piece.begin(), piece.end(), text::is_ascii_digit) ||
          (piece != "I" && std::all_of(piece.begin(), piece.end(), text::is_ascii_upper)));
}

// A name joined by "dot", "underscore", a said "hyphen" or "no space" ("dana.lee",
// "claims-intake", "john no space smith"), or a mailbox word that no article makes a noun of the
// sentence; never a part holding an "@" already. A hyphen the recogniser wrote joins a word of the
// sentence ("the e-mail at acme dot com").
bool ends_with_local_part(std::string_view before, const SaidHyphens& hyphens) {
  const std::string_view local = text::last_white_space_word(before);
  if (local.find('@') != std::string_view::npos) return false;
  const std::size_t local_start = before.size() - local.size();
  for (std::size_t k = 1; k + 1 < local.size(); ++k) {
    const bool said = local_start + k == hyphens.last || local_start + k == hyphens.earlier;
    const bool joiner = local[k] == '.' || local[k] == '_' || said;
    if (joiner && text::is_ascii_letter(local[k - 1]) && text::is_ascii_letter(local[k + 1])) return true;
  }
  std::string_view rest = text::trim_white_space_end(before.substr(0, before.size() - local.size()));
  const std::string previous = text::lowercase_full(text::last_white_space_word(rest));
  if (previous == "space" || previous == "nospace") {
    rest = text::trim_white_space_end(rest.substr(0, rest.size() - previous.size()));
    if (previous == "nospace" || text::ascii_iequals(text::last_white_space_word(rest), "no")) return true;
  }
  return text::contains_word(kMailboxWords, text::lowercase_full(local)) && !is_determiner(previous);
}

bool is_label(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), text::is_ascii_alnum);
}

}  // namespace

bool is_written_acronym(std::string_view text, std::size_t pos, std::size_t end) {
  if (text.substr(pos, 3) != "DOT" || end >= text.size() || text[end] != ' ') return false;
  const std::string_view rest = text.substr(end + 1);
  const std::string_view following = text::first_white_space_word(rest);
  if (following.empty() || !(first_char_is_lowercase(following) || text::is_ascii_digit(following.front()))) {
    return false;
  }
  const std::string label = text::lowercase_full(strip_non_word_end(following));
  const std::string_view after = text::trim_white_space_start(rest.substr(following.size()));
  return !text::contains_word(kTopLevelDomains, label) && !text::ascii_istarts_with(after, "dot");
}

bool dash_joins_identifier(std::string_view text, std::size_t pos, std::size_t end) {
  const std::string_view before = text.substr(0, pos);
  if (before.empty() || before.back() != ' ' || end >= text.size() || text[end] != ' ') return false;
  const std::string_view previous = text::last_white_space_word(before);
  std::string_view next = text::first_white_space_word(text.substr(end));
  while (!next.empty() && is_one_of(next.back(), ",.;:!?")) next.remove_suffix(1);
  const auto has_digit = [](std::string_view piece) {
    return std::any_of(piece.begin(), piece.end(), text::is_ascii_digit);
  };
  const bool road = previous == "I" && !next.empty() && std::all_of(next.begin(), next.end(), text::is_ascii_digit);
  return road || (identifier_piece(previous) && identifier_piece(next) && (has_digit(previous) || has_digit(next)));
}

// A local part before "at", or a domain after it that "dot" goes on.
bool dash_joins_address(std::string_view text, std::size_t pos, std::size_t end) {
  const auto label = [](std::string_view word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), text::is_ascii_alnum);
  };
  // The loops below read at most 13 words on either side.
  const std::vector<std::string_view> before = words_before(text, pos, 14);
  const std::vector<std::string_view> after = words_after(text, end, 14);
  if (before.empty() || after.empty() || !label(before.back()) || !label(after.front())) return false;
  // Over the labels and the words that join them after the dash: "at" then a domain means the
  // dash joined a local part, "dot" means it joined a domain whose "at" comes before it.
  std::size_t k = 1;
  bool local_part = false;
  while (k + 1 < after.size() && k < 12) {
    const std::string word = text::lowercase_full(after[k]);
    if (word == "at" && !local_part) {
      local_part = true;
    } else if (!is_mark_word(word, kAddressJoin)) {
      return false;
    }
    if (!label(strip_non_word_end(after[k + 1]))) return false;
    if (word == "dot") {
      if (local_part) return true;
      break;
    }
    k += 2;
  }
  if (local_part || k + 1 >= after.size() || k >= 12) return false;
  // The domain's "at", back over its labels and joining words.
  for (std::size_t j = before.size() - 1, steps = 0; j >= 2 && steps < 6; j -= 2, ++steps) {
    const std::string word = text::lowercase_full(before[j - 1]);
    if (word == "at") return label(before[j - 2]);
    if (!is_mark_word(word, kAddressJoin) || !label(before[j - 2])) return false;
  }
  return false;
}

bool dot_dot_dot_is_a_label(std::string_view text, std::size_t pos, std::size_t end) {
  if (!text::ascii_iequals(text.substr(pos, end - pos), "dot dot dot")) return false;
  const std::vector<std::string_view> before = words_before(text, pos, 3);
  const std::vector<std::string_view> after = words_after(text, end, 3);
  if (before.empty() || after.empty() || !is_label(before.back())) return false;
  const std::string_view next = strip_non_word_end(after.front());
  if (!is_label(next)) return false;
  const bool dot_before = before.size() >= 3 && text::ascii_iequals(before[before.size() - 2], "dot") &&
                          is_label(before[before.size() - 3]);
  // A top-level domain that ends its clause ("... dot dot dot gov"; not "... gov workers came").
  const bool clause_ends = after.size() == 1 || next.size() != after.front().size() ||
                           starts_with_spoken_mark(text::trim_white_space_start(
                               text.substr(static_cast<std::size_t>(after[1].data() - text.data()))));
  const bool domain_after = text::contains_word(kTopLevelDomains, text::lowercase_full(next)) && clause_ends;
  const bool dot_after = after.size() >= 3 && next.size() == after.front().size() &&
                         text::ascii_iequals(after[1], "dot") && is_label(strip_non_word_end(after[2]));
  return dot_before || domain_after || dot_after;
}

bool dot_opens_an_address(std::string_view text, std::size_t pos, std::size_t end) {
  const std::vector<std::string_view> after = words_after(text, end, 3);
  if (after.size() < 2 || !text::ascii_iequals(after[0], "dot") || text::ascii_iequals(after[1], "dot")) return false;
  const std::string_view label = strip_non_word_end(after[1]);
  if (!is_label(label)) return false;
  // The word said before is no label that this "dot" would join.
  const std::vector<std::string_view> before = words_before(text, pos, 2);
  if (before.size() == 2 && is_mark_word(text::lowercase_full(before[0]), kAddressJoin)) return false;
  // "dot dot gov" ends the address; "dot dot texas" needs another "dot".
  if (text::contains_word(kTopLevelDomains, text::lowercase_full(label))) return true;
  return label.size() == after[1].size() && after.size() == 3 && text::ascii_iequals(after[2], "dot");
}

void join_address_at(std::string& out, std::size_t floor, const SaidHyphens& hyphens) {
  const std::size_t space = out.find_last_of(" \n");
  if (space == std::string::npos || out[space] != ' ') return;
  // Said hyphens between the domain's labels ("harbor-mutual") moved the floor past the "at".
  if (hyphens.last != std::string::npos && hyphens.last > space) floor = hyphens.floor;
  if (space < floor + 4) return;
  const std::string_view domain = std::string_view(out).substr(space + 1);
  if (domain.find('@') != std::string_view::npos || text::ascii_istarts_with(domain, "www")) return;
  const std::size_t at = space - 3;
  if (out[at] != ' ' || !text::ascii_iequals(std::string_view(out).substr(at + 1, 2), "at")) return;
  const std::string_view before = std::string_view(out).substr(0, at);
  if (!is_word_edge(utf8::char_before(before, before.size()).ch) || !ends_with_local_part(before, hyphens)) return;
  out.replace(at, 4, "@");
}

}  // namespace ferrowhistle::cleanup
