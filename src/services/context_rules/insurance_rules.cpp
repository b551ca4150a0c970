/*
 * Turns the misheard "waver" and "wavers" into "waiver" and "waivers" when a neighbouring word
 * supports the change. The text is split into words, the keys of the words on either side are
 * looked up in two short lists, and each accepted change is stored as a byte-range edit. The edits
 * are applied together at the end, so their offsets all refer to the unchanged input.
 */
#include "services/context_rules/insurance_rules.h"

#include <algorithm>
#include <vector>

#include "services/context_rules/byte_range_edits.h"
#include "services/context_rules/rule_words.h"
#include "util/text_case.h"
#include "util/unicode_class.h"

namespace ferrowhistle::context_rules {

namespace {

bool is_word_before_waiver(std::string_view key) {
  return key_in(key, {"jury", "lien", "signed", "mutual", "written", "express", "implied", "knowing", "partial",
                      "blanket", "miranda", "premium", "conflict", "executed", "voluntary", "subrogation"});
}

bool is_word_after_waiver(std::string_view key) {
  return key_in(key, {"of", "form", "forms", "clause", "letter", "clauses", "letters", "request", "requests",
                      "agreement", "provision", "agreements", "provisions"});
}

}  // namespace

std::string fix_waiver_wording(std::string_view text) {
  const auto words = tokenize_rule_words(text);
  std::vector<TextEdit> edits;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string key = rule_key(words[i].text);
    if (key != "waver" && key != "wavers") continue;
    std::string prev, next;
    if (i > 0 && is_spaces_only(gap_after(text, words, i - 1))) prev = rule_key(words[i - 1].text);
    if (i + 1 < words.size() && is_spaces_only(gap_after(text, words, i))) next = rule_key(words[i + 1].text);
    // The word before counts for the singular alone: "signed waver" changes, while "signed wavers"
    // also needs a follower such as "of" or "form". Punctuation between two words leaves prev or
    // next empty, and an empty key is in neither list.
    const bool fires = (key == "waver" && is_word_before_waiver(prev)) || is_word_after_waiver(next);
    if (!fires) continue;
    const std::string_view written = words[i].text;
    std::string replacement = written.front() == 'W' ? "Waiver" : "waiver";
    if (written.back() == 's' || written.back() == 'S') replacement += 's';
    // "WAVERS" first becomes "Waivers" and is raised to "WAIVERS" here.
    if (std::all_of(written.begin(), written.end(), text::is_ascii_upper)) {
      for (char& c : replacement) c = text::ascii_upper(c);
    }
    edits.push_back({words[i].start, words[i].end, std::move(replacement)});
  }
  return apply_text_edits(text, std::move(edits));
}

}  // namespace ferrowhistle::context_rules
