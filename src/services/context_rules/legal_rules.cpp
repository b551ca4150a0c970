/*
 * Corrects legal terms that dictation confuses with everyday words. Each pass takes the whole text
 * and returns a new string, which apply_legal_rules hands to the next pass. The counsel and laches
 * passes judge a word by the keys of its neighbours and collect edits against their unchanged
 * input, so a correction made within a pass does not affect how later words in that pass are
 * judged.
 */
#include "services/context_rules/legal_rules.h"

#include <algorithm>
#include <vector>

#include "services/context_rules/byte_range_edits.h"
#include "services/context_rules/context_rules.h"
#include "services/context_rules/insurance_rules.h"
#include "services/context_rules/phrase_fixes.h"
#include "services/context_rules/rule_words.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::context_rules {

namespace {

// Expects a key from rule_key, in which a curly apostrophe has already become a straight one.
// Forms match exactly: "respondent's" is listed, "respondent" is not.
bool is_legal_party_word(std::string_view key) {
  return key_in(
      key, {"defense",    "defence",      "plaintiff",    "plaintiffs",  "plaintiff's", "plaintiffs'",  "defendant",
            "defendants", "defendant's",  "defendants'",  "opposing",    "outside",     "in-house",     "trial",
            "appellate",  "respondent's", "petitioner's", "appellant's", "appellee's",  "government's", "debtor's",
            "creditor's", "witness's",    "client's",     "company's",   "corporate"});
}

// First character uppercase, no other character uppercase.
bool is_title_case(std::string_view word) {
  // The flag doubles as the expected answer: true for the first character, false for the rest.
  // "Counsel" passes, "COUNSEL" fails at its second character, and an invalid byte counts as not
  // uppercase.
  bool first = true;
  for (std::size_t pos = 0; pos < word.size();) {
    const auto decoded = utf8::decode(word, pos);
    const bool upper = decoded.valid && text::is_uppercase(decoded.scalar);
    if (first != upper) return false;
    first = false;
    pos += decoded.length;
  }
  return !word.empty();
}

bool all_ascii_capitals(std::string_view text) {
  // The empty check is needed because all_of is true for an empty range.
  return !text.empty() && std::all_of(text.begin(), text.end(), text::is_ascii_upper);
}

}  // namespace

std::string fix_counsel_wording(std::string_view text) {
  const auto words = tokenize_rule_words(text);
  std::vector<TextEdit> edits;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string key = rule_key(words[i].text);
    if (key == "co-") continue;
    const bool prefixed = key.starts_with("co-");
    const std::string_view stem = prefixed ? std::string_view(key).substr(3) : std::string_view(key);

    // The spelling is already right here, so only a stray capital is lowered, and only when the
    // party word before it opens the sentence: "Defense Counsel objected" becomes "Defense counsel
    // objected". The edit replaces just the first byte.
    if (!prefixed && (stem == "counsel" || stem == "counsels")) {
      if (i > 0 && is_title_case(words[i].text) && is_spaces_only(gap_after(text, words, i - 1)) &&
          is_legal_party_word(rule_key(words[i - 1].text)) && is_sentence_start(text, words[i - 1].start)) {
        edits.push_back({words[i].start, words[i].start + 1, "c"});
      }
      continue;
    }
    if (stem != "council" && stem != "councils") continue;

    // A neighbour cut off by punctuation stays an empty string, which matches none of the tests
    // below. prev2 is filled only if prev was, so "advice of" must run up to the word without a
    // break.
    std::string prev, prev2, next, next2;
    if (i > 0 && is_spaces_only(gap_after(text, words, i - 1))) {
      prev = rule_key(words[i - 1].text);
      if (i > 1 && is_spaces_only(gap_after(text, words, i - 2))) prev2 = rule_key(words[i - 2].text);
    }
    if (i + 1 < words.size() && is_spaces_only(gap_after(text, words, i))) next = rule_key(words[i + 1].text);
    if (i + 2 < words.size()) next2 = rule_key(words[i + 2].text);
    // "co-council" needs no context. Otherwise the word changes after a party word, in "council of
    // record", or in "advice of council" and "assistance of council"; a plain "city council" is
    // kept.
    const bool fires = prefixed || is_legal_party_word(prev) || (next == "of" && next2 == "record") ||
                       (prev == "of" && (prev2 == "advice" || prev2 == "assistance"));
    if (!fires) continue;

    // Skips the three bytes of "co-", so the prefix keeps its written case.
    const std::size_t start = words[i].start + (prefixed ? 3 : 0);
    const std::string_view written = text.substr(start, words[i].end - start);
    std::string replacement;
    // Capitals are tested first so that "COUNCILS" gives "COUNSELS". After a prefix or inside a
    // sentence the result is lowercase, which turns "Co-Council" into "Co-counsel"; only at a
    // sentence start does the written capital survive.
    if (all_ascii_capitals(written)) {
      replacement = "COUNSEL";
    } else if (prefixed || !is_sentence_start(text, words[i].start)) {
      replacement = "counsel";
    } else {
      replacement = written.front() == 'C' ? "Counsel" : "counsel";
    }
    if (written.back() == 's' || written.back() == 'S') replacement += replacement == "COUNSEL" ? "S" : "s";
    edits.push_back({start, words[i].end, std::move(replacement)});
  }
  return apply_text_edits(text, std::move(edits));
}

std::string fix_laches_wording(std::string_view text) {
  const auto words = tokenize_rule_words(text);
  std::vector<TextEdit> edits;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string key = rule_key(words[i].text);
    if (key != "lashes" && key != "latches") continue;
    // Gaps are not examined in this pass, so neighbours count whatever separates them. "doctrine
    // of latches", "barred by latches" and "latches defense" each satisfy one of the three tests.
    const std::string prev = i > 0 ? rule_key(words[i - 1].text) : std::string();
    const std::string prev2 = i > 1 ? rule_key(words[i - 2].text) : std::string();
    const bool after_of = prev == "of" && key_in(prev2, {"theory", "defense", "defence", "doctrine"});
    const bool after_by = prev == "by" && key_in(prev2, {"bars", "barred", "precluded"});
    const bool before_doctrine =
        i + 1 < words.size() && key_in(rule_key(words[i + 1].text), {"defense", "defence", "doctrine"});
    if (!after_of && !after_by && !before_doctrine) continue;
    edits.push_back({words[i].start, words[i].end, words[i].text.front() == 'L' ? "Laches" : "laches"});
  }
  return apply_text_edits(text, std::move(edits));
}

std::string apply_legal_rules(std::string_view text) {
  std::string result = fix_counsel_wording(text);
  result = fix_laches_wording(result);
  // Phrases are matched against text that the two passes above have already changed, so a phrase
  // entry containing "council" would miss the places where it is now "counsel".
  result = apply_phrase_fixes(result, legal_phrase_fixes());
  return fix_waiver_wording(result);
}

}  // namespace ferrowhistle::context_rules
