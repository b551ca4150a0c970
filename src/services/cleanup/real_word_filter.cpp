/*
 * Decides for each dictionary pair whether its misheard form may still be rewritten to its term.
 * filter_real_word_pairs sends a pair through cheap checks on drug words, dose units and retired
 * pairs, then the edition's misspellings, and last the costly judgement. judge_real_word_pair
 * keeps pairs whose misheard side does not look like real words and hands the doubtful ones to
 * window_test, which narrows or drops them. Judgements are stored in the index under the misheard
 * text and the term, so a later call with the same index can reuse them.
 */
#include "services/cleanup/real_word_filter.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "core/log.h"
#include "services/cleanup/pair_words.h"
#include "services/context_rules/dose_units.h"
#include "services/context_rules/drug_changes.h"
#include "services/vocabulary/edit_distance.h"
#include "util/text_case.h"
#include "util/unicode_class.h"

namespace ferrowhistle::cleanup {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::cleanup"};

using term_snap::TermSnapIndex;
using WordList = std::vector<std::string>;

// Compared byte for byte by is_salt, so entries must be in lower case. The search is linear and
// does not rely on the alphabetical order.
constexpr std::array<std::string_view, 45> kDrugSaltWords{
    "acetate",      "acetonide",     "besilate",  "besylate",  "bisulfate", "bitartrate",      "bromide",
    "calcium",      "carbonate",     "citrate",   "cypionate", "decanoate", "dihydrochloride", "dinitrate",
    "dipropionate", "disodium",      "enanthate", "fumarate",  "furoate",   "gluconate",       "hcl",
    "hydrobromide", "hydrochloride", "hyclate",   "lactate",   "magnesium", "maleate",         "mesylate",
    "monohydrate",  "mononitrate",   "nitrate",   "oxalate",   "palmitate", "pamoate",         "phosphate",
    "potassium",    "propionate",    "sodium",    "succinate", "sulfate",   "tartrate",        "tosylate",
    "trihydrate",   "valerate",      "xinafoate",
};

struct Misspelling {
  std::string_view edition;
  std::string_view wrong;
  std::string_view right;
};

// The edition is part of the key: "dumpping" is listed for both legal and finance and needs a row
// in each. The right-hand side is matched with its case, so "tombly" passes only with the term
// "Twombly". Adding a row means raising the array size too.
constexpr std::array<Misspelling, 72> kEditionMisspellings{{
    {"legal", "bais", "bias"},
    {"legal", "closeing", "closing"},
    {"legal", "comingling", "commingling"},
    {"legal", "crediter", "creditor"},
    {"legal", "debter", "debtor"},
    {"legal", "dumpping", "dumping"},
    {"legal", "goodes", "goods"},
    {"legal", "haking", "hacking"},
    {"legal", "inditement", "indictment"},
    {"legal", "lachees", "laches"},
    {"legal", "licenseing", "licensing"},
    {"legal", "misdemeaner", "misdemeanor"},
    {"legal", "nationalty", "nationality"},
    {"legal", "pannel", "panel"},
    {"legal", "profer", "proffer"},
    {"legal", "promissor", "promisor"},
    {"legal", "refinanceing", "refinancing"},
    {"legal", "retaner", "retainer"},
    {"legal", "stalkking", "stalking"},
    {"legal", "toleing", "tolling"},
    {"legal", "toling", "tolling"},
    {"legal", "tombly", "Twombly"},
    {"healthcare", "alveolites", "alveolitis"},
    {"healthcare", "balanites", "balanitis"},
    {"healthcare", "bloking", "blocking"},
    {"healthcare", "bording", "boarding"},
    {"healthcare", "dorsel", "dorsal"},
    {"healthcare", "esophagis", "esophagus"},
    {"healthcare", "falanges", "phalanges"},
    {"healthcare", "ferratin", "ferritin"},
    {"healthcare", "fluctuants", "fluctuance"},
    {"healthcare", "hemochromatosiss", "hemochromatosis"},
    {"healthcare", "leukocytosiss", "leukocytosis"},
    {"healthcare", "lupis", "lupus"},
    {"healthcare", "mucositiss", "mucositis"},
    {"healthcare", "osteoporosiss", "osteoporosis"},
    {"healthcare", "phosphoris", "phosphorus"},
    {"healthcare", "puls", "pulse"},
    {"healthcare", "quarentene", "quarantine"},
    {"healthcare", "recepter", "receptor"},
    {"healthcare", "relaps", "relapse"},
    {"healthcare", "retinites", "retinitis"},
    {"healthcare", "sarcoidosiss", "sarcoidosis"},
    {"healthcare", "scabes", "scabies"},
    {"healthcare", "seizer", "seizure"},
    {"healthcare", "seizor", "seizure"},
    {"healthcare", "soleas", "soleus"},
    {"healthcare", "spliting", "splitting"},
    {"healthcare", "suking", "sucking"},
    {"healthcare", "tetanis", "tetanus"},
    {"healthcare", "thrombocytosiss", "thrombocytosis"},
    {"healthcare", "trama", "trauma"},
    {"healthcare", "tumer", "tumor"},
    {"healthcare", "uteris", "uterus"},
    {"healthcare", "ventriculites", "ventriculitis"},
    {"healthcare", "weezing", "wheezing"},
    {"finance", "bootstraping", "bootstrapping"},
    {"finance", "dumpping", "dumping"},
    {"finance", "expenseing", "expensing"},
    {"finance", "hedgeing", "hedging"},
    {"finance", "knetting", "netting"},
    {"finance", "mineing", "mining"},
    {"finance", "neting", "netting"},
    {"finance", "refundding", "refunding"},
    {"finance", "remittence", "remittance"},
    {"finance", "stakeing", "staking"},
    {"finance", "surpluss", "surplus"},
    {"finance", "yeeld", "yield"},
    {"insurance", "clame", "claim"},
    {"insurance", "interrogatores", "interrogatories"},
    {"insurance", "recission", "rescission"},
    {"insurance", "renumeration", "remuneration"},
}};

// A dose written straight after the misheard number ("5" -> "5 mg").
constexpr std::array<std::string_view, 8> kDoseSuffixes{"mg", "mcg", "g", "ml", "meq", "iu", "unit", "units"};

// Joins without a separator, so two phrases that differ only in where the spaces fall become
// equal.
std::string joined(const WordList& words) {
  std::string out;
  for (const std::string& word : words) out += word;
  return out;
}

// Within ⌊2·L/5⌋ edits, L the longer length.
bool within_two_fifths(std::string_view a, std::string_view b) {
  // Integer division rounds the limit down: a longer length of 10 allows 4 edits, 7 allows 2, and
  // 2 allows none, so very short strings must be identical.
  return vocabulary::bounded_edit_distance(a, b, 2 * std::max(a.size(), b.size()) / 5).has_value();
}

bool letters_only(std::string_view word) { return std::ranges::all_of(word, text::is_ascii_letter); }

bool is_salt(std::string_view word) { return std::ranges::find(kDrugSaltWords, word) != kDrugSaltWords.end(); }

// Drops a pair that loses or changes a drug name, loses a salt of a drug, or brings a new drug
// name into a phrase of plain English words.
bool word_check_drops(std::string_view from, std::string_view to, const vocabulary::WordLists& lists) {
  const WordList a = context_rules::collect_word_tokens(from);
  const WordList b = context_rules::collect_word_tokens(to);
  const std::string jf = joined(a);
  const std::string jt = joined(b);
  // Phrases with the same letters in the same order differ only in word breaks, so no drug name is
  // lost or gained.
  if (jf.empty() || jt.empty() || jf == jt) return false;

  const auto is_drug = [&lists](const std::string& word) { return lists.is_drug_name(word); };
  const bool involves_drug = std::ranges::any_of(a, is_drug) || std::ranges::any_of(b, is_drug);
  // Only a phrase of two or more words can be a term that was heard in pieces. "metro prolol"
  // against "metoprolol" is one edit apart with a limit of 22 / 5 = 4, so "prolol", found inside
  // the joined term, does not count as lost below.
  const bool close = a.size() >= 2 && within_two_fifths(jf, jt);
  const vocabulary::WordSet b_words(b.begin(), b.end());
  for (const std::string& word : a) {
    if (b_words.contains(word) || (close && jt.find(word) != std::string::npos)) continue;
    if (lists.is_drug_name(word)) return true;
    // A lost salt matters only when a drug is named on either side: "metoprolol tartrate" to
    // "metoprolol succinate" is dropped if the lists hold metoprolol, while "sodium" in a phrase
    // without a drug is left to the later checks.
    if (involves_drug && is_salt(word)) return true;
  }

  const vocabulary::WordSet a_words(a.begin(), a.end());
  const bool new_drug_word = context_rules::find_changed_drug_word(lists, b, a_words, jf, a).has_value();
  // A new drug word spelled close to what was heard is a plausible correction, so it passes here
  // even for a single word.
  if (!new_drug_word || within_two_fifths(jf, jt)) return false;
  if (std::ranges::any_of(a, is_drug)) return true;
  const auto long_word = [](const std::string& word) { return word.size() >= 3; };
  // With no drug on the misheard side, the pair is dropped only if the phrase reads as ordinary
  // English: ASCII letters throughout, each word of three or more letters in the English list, and
  // at least one such word. Without the last condition a phrase of only one- and two-letter words
  // would pass as English.
  return std::ranges::all_of(a, letters_only) &&
         std::ranges::all_of(
             a, [&](const std::string& word) { return !long_word(word) || lists.is_english_word(word); }) &&
         std::ranges::any_of(a, long_word);
}

bool dose_units_differ(std::string_view from, std::string_view to) {
  const auto units_from = context_rules::normalize_dose_units(from);
  // A unit on one side only is no conflict; both sides must carry units for a difference to count.
  if (units_from.empty()) return false;
  const auto units_to = context_rules::normalize_dose_units(to);
  return !units_to.empty() && units_from != units_to;
}

bool is_dose_form(std::string_view nf, std::string_view nt) {
  // The digit test keeps a word such as "h" from counting as a bare number. "5" against "5mg"
  // leaves the suffix "mg" and matches; against "50mg" it leaves "0mg" and does not.
  if (nf.empty() || !text::is_ascii_digit(nf.back()) || !nt.starts_with(nf)) return false;
  return std::ranges::find(kDoseSuffixes, nt.substr(nf.size())) != kDoseSuffixes.end();
}

// The misheard phrase stands for a run of the term's words: narrow the term to that run.
PairDecision window_test(std::string_view from, std::string_view to) {
  const WordList f = trimmed_words(from);
  const WordList t = trimmed_words(to);
  // A single word is too little evidence to pick a run, and a term with no more words than the
  // phrase has nothing to cut away, so both cases drop the pair.
  if (f.size() < 2 || t.size() <= f.size()) return {PairDecision::Kind::Drop, {}};
  WordList f_lower;
  for (const std::string& word : f) f_lower.push_back(text::ascii_lowercase(word));
  // The leftmost matching run wins. Two heard words against a four-word term are tried at starts
  // 0, 1 and 2. Only the comparison is lowercased; the narrowed text is built from the term's own
  // words and keeps their capitals.
  for (std::size_t start = 0; start + f.size() <= t.size(); ++start) {
    bool matches = true;
    for (std::size_t i = 0; matches && i < f.size(); ++i) {
      matches = words_agree(f_lower[i], text::ascii_lowercase(t[start + i]));
    }
    if (!matches) continue;
    std::string narrowed;
    for (std::size_t i = 0; i < f.size(); ++i) {
      if (i > 0) narrowed.push_back(' ');
      narrowed += t[start + i];
    }
    return {PairDecision::Kind::Narrow, std::move(narrowed)};
  }
  return {PairDecision::Kind::Drop, {}};
}

}  // namespace

bool is_edition_misspelling(std::string_view edition, std::string_view from, std::string_view to) {
  return std::ranges::any_of(kEditionMisspellings, [&](const Misspelling& row) {
    return text::ascii_iequals(row.edition, edition) && text::ascii_iequals(row.wrong, from) && row.right == to;
  });
}

// The order of the tests matters: each early return settles a case that the later ones would judge
// differently, and the final comparison assumes that the phrase has no digits and no unknown word
// of three or more letters.
PairDecision judge_real_word_pair(std::string_view from, std::string_view to, const TermSnapIndex& index) {
  const PairDecision kKeep{PairDecision::Kind::Keep, {}};
  const std::string nf = squash_alnum_lower(from);
  const std::string nt = squash_alnum_lower(to);
  if (nf.empty() || nt.empty()) return kKeep;
  // A bare number is something people really say, so "5" must not become "5 mg". As one word it is
  // dropped by window_test.
  if (is_dose_form(nf, nt)) return window_test(from, to);
  if (fold_spelling_variants(nf) == fold_spelling_variants(nt)) return kKeep;

  const WordList a = context_rules::collect_word_tokens(from);
  const WordList b = context_rules::collect_word_tokens(to);
  const auto known = [&index](const std::string& word) {
    return index.lists().is_known_word_or_term(index.term_word_view(), word);
  };
  // A lone real word, or one too short to tell, must not grow into a term. This comes before the
  // distance test, so a known word is not kept merely because the term is one edit away.
  if (a.size() == 1 && letters_only(a[0]) && (a[0].size() < 3 || known(a[0]))) return window_test(from, to);

  // The limit is the largest possible value, so no distance exceeds it and the result can be
  // dereferenced without a check.
  const std::size_t distance = *vocabulary::bounded_edit_distance(nf, nt, std::numeric_limits<std::size_t>::max());
  if (a.empty() || distance < 2) return kKeep;
  if (std::ranges::any_of(a, [](const std::string& word) { return std::ranges::any_of(word, text::is_ascii_digit); })) {
    return kKeep;
  }
  // One unknown word of three or more letters shows the phrase is not plain speech, so the rewrite
  // is kept. Shorter words are ignored because they say little either way.
  if (std::ranges::any_of(a, [&](const std::string& word) { return word.size() >= 3 && !known(word); })) return kKeep;
  // Here the phrase consists of known or very short words. It keeps its full term only if both
  // sides have the same number of words, more than one, and the aligned words agree.
  if (a.size() == 1 || a.size() != b.size() || any_aligned_word_differs(a, b)) return window_test(from, to);
  return kKeep;
}

void log_real_word_drops(std::size_t dropped, std::size_t kept, std::string_view run_label) {
  if (dropped > 0)
    kLog.debug("{}: dropped {} dictionary pairs that rewrite real words (kept {})", run_label, dropped, kept);
}

std::size_t filter_real_word_pairs(std::vector<CorrectionPair>& pairs, const TermSnapIndex& index,
                                   std::optional<std::string_view> edition, std::string_view run_label,
                                   const RetiredPairTest& is_retired) {
  const auto& lists = index.lists();
  // The decision of one pair: none to drop it, else its (possibly narrowed) term.
  const auto decide = [&](const CorrectionPair& pair) -> std::optional<std::string> {
    const std::string& from = pair.alternative;
    // The user's pairs and the retired pairs are both looked up by the lowercased misheard text;
    // the other checks receive the text as written.
    const std::string lower_from = text::lowercase_full(from);
    const bool user_pair = index.user_pairs.contains(text::TextPairView(lower_from, pair.term));
    if (!user_pair) {
      if (word_check_drops(from, pair.term, lists)) return std::nullopt;
      if (dose_units_differ(from, pair.term)) return std::nullopt;
      if (is_retired && is_retired(lower_from, pair.term)) return std::nullopt;
    }
    // This skips only the judgement. The drug, dose and retired checks above have already run, so
    // a listed misspelling can still be dropped by them.
    if (edition && is_edition_misspelling(*edition, from, pair.term)) return pair.term;

    // The key holds neither the edition nor the retired test, which can differ between calls. Both
    // must therefore stay outside the stored decision, or one call's answer would leak into
    // another's.
    std::optional<PairDecision> decision = index.pair_decisions.find(from, pair.term);
    if (!decision) {
      decision = user_pair ? PairDecision{} : judge_real_word_pair(from, pair.term, index);
      index.pair_decisions.store(from, pair.term, *decision);
    }
    switch (decision->kind) {
      case PairDecision::Kind::Keep:
        return pair.term;
      case PairDecision::Kind::Drop:
        return std::nullopt;
      case PairDecision::Kind::Narrow:
        // A term narrowed back to the heard words would change at most their case, so the pair has
        // no use.
        if (text::ascii_iequals(decision->narrowed_to, from)) return std::nullopt;
        // The decision is a local object and was stored before this point, so moving its text out
        // does not empty the stored copy.
        return std::move(decision->narrowed_to);
    }
    return std::nullopt;
  };

  std::vector<CorrectionPair> kept;
  kept.reserve(pairs.size());
  for (CorrectionPair& pair : pairs) {
    // The decision must be made before the misheard text is moved out, since it reads that text.
    // The returned term is a separate string.
    if (auto term = decide(pair)) kept.push_back({std::move(pair.alternative), std::move(*term)});
  }
  // Taken before `pairs` is overwritten, as the original size is lost afterwards. Narrowed pairs
  // count as kept: of 10 pairs with 3 dropped and 2 narrowed, 7 remain and 3 is returned.
  const std::size_t dropped = pairs.size() - kept.size();
  pairs = std::move(kept);
  log_real_word_drops(dropped, pairs.size(), run_label);
  return dropped;
}

}  // namespace ferrowhistle::cleanup
