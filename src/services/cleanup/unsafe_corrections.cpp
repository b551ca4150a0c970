/*
 * Filters out dictionary corrections that could turn a meaning round or rewrite an ordinary word.
 * is_unsafe_correction judges one pair by fixed tables and a hyper/hypo rule.
 * take_unsafe_corrections removes the rejected pairs from the caller's list and returns what
 * log_unsafe_drops needs, and drop_unsafe_corrections does both in one call. The tables are
 * compared with trimmed, lowercased text, so their entries must be lowercase. The log receives
 * lengths and counts, not the words of a pair.
 */
#include "services/cleanup/unsafe_corrections.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <utility>

#include "core/log.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::cleanup"};

using NegationPair = std::pair<std::string_view, std::string_view>;

// A word and its negation: either direction flips a finding.
constexpr std::array<NegationPair, 17> kNegationPairs{{
    {"afebrile", "febrile"},
    {"asymptomatic", "symptomatic"},
    {"atypical", "typical"},
    {"abnormal", "normal"},
    {"aseptic", "septic"},
    {"avascular", "vascular"},
    {"unstable", "stable"},
    {"immobile", "mobile"},
    {"immaterial", "material"},
    {"incomplete", "complete"},
    {"incompetent", "competent"},
    {"incontinent", "continent"},
    {"disoriented", "oriented"},
    {"nontender", "tender"},
    {"noncompliant", "compliant"},
    {"nonreactive", "reactive"},
    {"nonspecific", "specific"},
}};

// Look-alikes that dictionaries have paired by sound although they mean different things.
constexpr std::array<NegationPair, 18> kBlockedPairs{{
    {"atrial", "atripla"},
    {"stable", "stribild"},
    {"male", "ludiomil"},
    {"afebrile", "ephedrine"},
    {"discuss", "discus"},
    {"port", "parp"},
    {"wise", "wisc"},
    {"wise", "wise-iv"},
    {"empagliflozin", "dapagliflozin"},
    {"dapagliflozin", "empagliflozin"},
    {"hemoptysis", "hemostasis"},
    {"hemostasis", "hemoptysis"},
    {"melena", "melan-a"},
    {"nephrology", "nephrostomy"},
    {"paroxysmal", "proximal"},
    {"proximal", "paroxysmal"},
    {"chronic", "coherence"},
    {"furosemide", "furosemide chemotherapy port"},
}};

// Words that are right far more often than any correction of them.
constexpr std::array<std::string_view, 91> kProtectedSingleWords{
    "he",
    "she",
    "they",
    "his",
    "her",
    "him",
    "their",
    "our",
    "your",
    "the",
    "and",
    "with",
    "without",
    "male",
    "female",
    "stable",
    "normal",
    "abnormal",
    "acute",
    "chronic",
    "mild",
    "severe",
    "moderate",
    "positive",
    "negative",
    "present",
    "absent",
    "high",
    "low",
    "good",
    "regular",
    "irregular",
    "awake",
    "alert",
    "oriented",
    "discuss",
    "reviewed",
    "continue",
    "discontinue",
    "start",
    "stop",
    "increase",
    "decrease",
    "reports",
    "denies",
    "admits",
    "patient",
    "history",
    "notes",
    "note",
    "article",
    "condition",
    "consultation",
    "examination",
    "exertion",
    "intake",
    "schema",
    "back",
    "oral",
    "pulse",
    "iron",
    "skull",
    "disc",
    "colon",
    "axis",
    "atlas",
    "heart",
    "liver",
    "lung",
    "lungs",
    "brain",
    "bone",
    "tummy",
    "mono",
    "lesion",
    "afebrile",
    "febrile",
    "hypertension",
    "hypotension",
    "hypothyroidism",
    "hyperthyroidism",
    "hemoptysis",
    "hemostasis",
    "melena",
    "paroxysmal",
    "proximal",
    "atrial",
    "ventricular",
    "port",
    "wise",
    "articulate",
};

// Tries each row both ways round, so a single row covers both directions of a correction.
bool in_either_order(std::span<const NegationPair> table, std::string_view a, std::string_view b) {
  return std::ranges::any_of(table, [&](const NegationPair& row) {
    return (row.first == a && row.second == b) || (row.first == b && row.second == a);
  });
}

// Only white space splits words, so "wise-iv" is one word. Empty text would count as one too, but
// the caller has ruled it out by then.
bool is_single_word(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::CharAt c = utf8::char_at(text, pos);
    if (text::is_white_space(c.ch)) return false;
    pos = c.end();
  }
  return true;
}

// hyper<R> against hypo<R>, either way.
bool flips_hyper_and_hypo(std::string_view a, std::string_view b) {
  // "hypo" has four letters, so anything shorter can begin with neither prefix.
  if (a.size() < 4) return false;
  const auto swapped = [](std::string_view x, std::string_view y, std::string_view p, std::string_view q) {
    // The prefix tests must come first, since substr throws when its start lies beyond the end.
    // "hypertension" and "hypotension" both leave "tension" and so count as swapped.
    return x.starts_with(p) && y.starts_with(q) && x.substr(p.size()) == y.substr(q.size());
  };
  return swapped(a, b, "hyper", "hypo") || swapped(a, b, "hypo", "hyper");
}

}  // namespace

// Runs its checks from general to specific on trimmed, lowercased copies; the first that applies
// decides. The pair itself is not changed.
bool is_unsafe_correction(const CorrectionPair& pair) {
  const std::string a = text::lowercase_full(text::trim_white_space(pair.alternative));
  const std::string b = text::lowercase_full(text::trim_white_space(pair.term));
  // A pair with an empty side, or one differing only in case or outer white space such as "Hgb"
  // and "hgb", is rejected as well.
  if (a.empty() || b.empty() || a == b) return true;
  const bool single_word = is_single_word(a);
  // Testing one side for white space is enough, because a match here means that both share the
  // same rest.
  if (single_word && flips_hyper_and_hypo(a, b)) return true;
  if (in_either_order(kNegationPairs, a, b)) return true;
  // Only the alternative is looked up, so this check has a direction: "port" to "portal" is
  // rejected, "portal" to "port" is not.
  if (single_word && std::ranges::find(kProtectedSingleWords, a) != kProtectedSingleWords.end()) return true;
  // Phrases reach this table too, as its entry "furosemide chemotherapy port" needs.
  return in_either_order(kBlockedPairs, a, b);
}

UnsafeDrops take_unsafe_corrections(std::vector<CorrectionPair>& pairs) {
  UnsafeDrops drops;
  // The predicate runs once for each pair, so each drop is recorded once, and the remaining pairs
  // keep their order.
  std::erase_if(pairs, [&drops](const CorrectionPair& pair) {
    if (!is_unsafe_correction(pair)) return false;
    // The lengths must be taken now, because the pair is gone after the erase. They count the text
    // as stored, before any trimming.
    drops.lengths.emplace_back(utf8::scalar_count(pair.alternative), utf8::scalar_count(pair.term));
    return true;
  });
  // Read after the erase, so this counts only the pairs that stay.
  drops.kept = pairs.size();
  return drops;
}

void log_unsafe_drops(const UnsafeDrops& drops, std::string_view label) {
  // One debug line for each drop, then a single warning with the totals. With five pairs of which
  // two are rejected, that is two debug lines and a warning with 2 dropped and 3 kept; without
  // drops nothing is logged.
  for (const auto& [from, to] : drops.lengths) {
    kLog.debug("{}: dropped unsafe correction ({} chars -> {} chars)", label, from, to);
  }
  if (!drops.lengths.empty()) {
    kLog.warn("{}: dropped {} unsafe dictionary corrections (kept {})", label, drops.lengths.size(), drops.kept);
  }
}

void drop_unsafe_corrections(std::vector<CorrectionPair>& pairs, std::string_view label) {
  log_unsafe_drops(take_unsafe_corrections(pairs), label);
}

}  // namespace ferrowhistle::cleanup
