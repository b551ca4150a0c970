/*
 * Repairs known misheard phrases by running the rows of one edition over the text. Each row works
 * on the output of the row before it, so the order of the table affects the result.
 */
#include "services/cleanup/edition_misrecognitions.h"

#include <array>

#include "services/cleanup/replacement_engine.h"
#include "util/text_case.h"

namespace ferrowhistle::cleanup {
namespace {

// A new row must also raise the array size below: too many rows do not compile, while a size too
// large adds rows of empty texts. A meant text should not contain the heard text of a later row of
// its edition, or it is rewritten again.
struct Misrecognition {
  std::string_view edition;
  std::string_view heard;
  std::string_view meant;
};

// Longer phrases come before the phrases they contain.
constexpr std::array<Misrecognition, 35> kMisrecognitions{{
    {"finance", "account's receivable aging report", "accounts receivable aging report"},
    {"finance", "adjusted EBIT de", "adjusted EBITDA"},
    {"finance", "EBIT de bridge", "EBITDA bridge"},
    {"finance", "EBIT de", "EBITDA"},
    {"legal", "coverage council", "coverage counsel"},
    {"insurance", "un-premium", "earned premium"},
    {"insurance", "un premium", "earned premium"},
    {"insurance", "modify duty", "modified duty"},
    {"insurance", "workers compensation", "workers' compensation"},
    {"insurance", "emergency dry out", "emergency dry-out"},
    {"insurance", "POLICER holder", "policyholder"},
    {"insurance", "policer holder", "policyholder"},
    {"healthcare", "malitis", "mellitus"},
    {"healthcare", "lesinipral", "lisinopril"},
    {"healthcare", "lisinoprol", "lisinopril"},
    {"healthcare", "intermitting dyspnea", "intermittent dyspnea"},
    {"healthcare", "syncopate", "syncope"},
    {"healthcare", "ephibrile", "afebrile"},
    {"healthcare", "cardiac ascultation", "cardiac auscultation"},
    {"healthcare", "natural uretic peptide", "natriuretic peptide"},
    {"healthcare", "verosamide", "furosemide"},
    {"healthcare", "ferosamide", "furosemide"},
    {"healthcare", "low remular filtration rate", "glomerular filtration rate"},
    {"healthcare", "gloremular", "glomerular"},
    {"healthcare", "bibascular", "bibasilar"},
    {"healthcare", "steep apnea", "sleep apnea"},
    {"healthcare", "lipid pedal", "lipid panel"},
    {"healthcare", "obstruptka", "obstructive"},
    {"healthcare", "neurocturia", "nocturia"},
    {"healthcare", "lissanol pro", "lisinopril"},
    {"healthcare", "with control ventricular response", "with controlled ventricular response"},
    {"healthcare", "creatinine is 0. 9", "creatinine is 0.9"},
    {"healthcare", "EGFAR", "eGFR"},
    {"healthcare", "EGFA", "eGFR"},
    {"healthcare", "carvodilol", "carvedilol"},
}};

}  // namespace

std::string fix_edition_misrecognitions(std::string_view text, std::optional<std::string_view> edition) {
  std::string out(text);
  if (!edition) return out;
  for (const Misrecognition& pair : kMisrecognitions) {
    // An edition that matches no row leaves the copy as it was.
    if (!text::ascii_iequals(pair.edition, *edition)) continue;
    // For finance, "adjusted EBIT de bridge" becomes "adjusted EBITDA bridge" at the "adjusted
    // EBIT de" row; the later "EBIT de bridge" and "EBIT de" rows then find nothing to replace.
    out = apply_replacements(out, pair.heard, pair.meant, false);
  }
  return out;
}

}  // namespace ferrowhistle::cleanup
