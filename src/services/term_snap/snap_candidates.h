#pragma once
// The search for the dictionary term that sounds closest to a heard word, with the guards that
// keep it from turning real words into terms.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "services/term_snap/term_snap_index.h"

namespace ferrowhistle::term_snap {

// Slack on every threshold so that float rounding never flips a decision.
inline constexpr float kSlack = 0.0001F;

struct SnapCandidate {
  std::string term;
  std::string replacement;
  float distance = 0.0F;
  bool preferred = false;
};

// Endings of medical words that are also in the English lexicon; such a term may still be chosen
// for a single heard word.
inline constexpr std::array<std::string_view, 32> kMedicalSuffixes{
    "itis",   "osis",    "oses",    "oma",    "omas",    "emia",   "uria",   "algia",    "ectomy", "otomy",  "ostomy",
    "plasty", "scopy",   "graphy",  "iasis",  "esmus",   "rrhea",  "rrheic", "cephalus", "pathy",  "plasia", "penia",
    "lysis",  "ectasis", "ectasia", "plegia", "paresis", "phagia", "pnea",   "pneic",    "trophy", "megaly"};

// `word` is lowercase; `joined` is true when it was made by joining two or three heard words.
std::optional<SnapResult> find_snap_candidate(const TermSnapIndex& index, std::string_view word, bool joined);

// find_snap_candidate through the index's memo, with the plural fallback (a plural of 7+ bytes
// with no candidate of its own takes its singular's term plus "s").
std::optional<SnapResult> cached_snap_lookup(const TermSnapIndex& index, std::string_view word, bool joined);

}  // namespace ferrowhistle::term_snap
