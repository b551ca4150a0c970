/*
 * Chooses the repairs for a text by its edition and holds the phrase table that the healthcare and
 * legal parts are cut from. The edition name selects one branch: a rule chain for healthcare or
 * legal, the waiver wording for insurance, and a plain copy for anything else. The table is
 * divided by position alone, and the healthcare chain reads its part back through
 * healthcare_phrase_fixes(), so the place of a row decides who uses it.
 */
#include "services/context_rules/context_rules.h"

#include <array>

#include "services/context_rules/healthcare_rules.h"
#include "services/context_rules/insurance_rules.h"
#include "services/context_rules/legal_rules.h"

namespace ferrowhistle::context_rules {

namespace {

// Number of rows at the front of the table that form the legal part. A new legal pair must go into
// that front block and raise this count, or it ends up among the healthcare pairs.
constexpr std::size_t kLegalPhraseCount = 2;

// A 45th row does not compile until the 44 is raised. Singular and plural forms have separate
// rows, and several misheard forms can share one result, as the three that end in factor V Leiden
// do.
constexpr std::array<PhrasePair, 44> kContextPhraseFixes = {{
    {"tortuous interference", "tortious interference"},
    {"tortuously interfered", "tortiously interfered"},
    {"myocardium infarction", "myocardial infarction"},
    {"myocardium infarctions", "myocardial infarctions"},
    {"venice thromboembolism", "venous thromboembolism"},
    {"venus thromboembolism", "venous thromboembolism"},
    {"by basilar crackles", "bibasilar crackles"},
    {"by basilar rales", "bibasilar rales"},
    {"clopidogrel bisulfite", "clopidogrel bisulfate"},
    {"gastroesophageal reflex", "gastroesophageal reflux"},
    {"gastro-esophageal reflex", "gastro-esophageal reflux"},
    {"laryngopharyngeal reflex", "laryngopharyngeal reflux"},
    {"vesicoureteral reflex", "vesicoureteral reflux"},
    {"factor v laden", "factor V Leiden"},
    {"factor 5 laden", "factor V Leiden"},
    {"factor five laden", "factor V Leiden"},
    {"morrison pouch", "Morison pouch"},
    {"morrison's pouch", "Morison's pouch"},
    {"morrisons pouch", "Morison's pouch"},
    {"carries lesion", "caries lesion"},
    {"carries lesions", "caries lesions"},
    {"dental carries", "dental caries"},
    {"interferon gammer", "interferon gamma"},
    {"advanced care planning", "advance care planning"},
    {"advanced directive", "advance directive"},
    {"advanced directives", "advance directives"},
    {"paraventricular white matter", "periventricular white matter"},
    {"paraventricular and juxtacortical", "periventricular and juxtacortical"},
    {"paraventricular leukomalacia", "periventricular leukomalacia"},
    {"central lobular emphysema", "centrilobular emphysema"},
    {"central lobular nodules", "centrilobular nodules"},
    {"borg balance scale", "Berg Balance Scale"},
    {"varus needle", "Veress needle"},
    {"near and hawkins", "Neer and Hawkins"},
    {"latchman test", "Lachman test"},
    {"papular tendon", "patellar tendon"},
    {"vallicular residue", "vallecular residue"},
    {"constricted effect", "constricted affect"},
    {"blunted effect", "blunted affect"},
    {"ligament tier", "ligament tear"},
    {"meniscal tier", "meniscal tear"},
    {"meniscus tier", "meniscus tear"},
    {"rotator cuff tier", "rotator cuff tear"},
    {"bucket handle tier", "bucket handle tear"},
}};

}  // namespace

std::span<const PhrasePair> context_phrase_fixes() { return kContextPhraseFixes; }

std::span<const PhrasePair> legal_phrase_fixes() { return context_phrase_fixes().first(kLegalPhraseCount); }

// Takes the 44 - 2 = 42 rows after the legal block. The span points into static storage, so it
// stays valid for the whole run.
std::span<const PhrasePair> healthcare_phrase_fixes() { return context_phrase_fixes().subspan(kLegalPhraseCount); }

// Edition names are compared byte for byte, so Legal with a capital gets the unchanged copy.
std::string apply_context_rules(std::string_view text, std::optional<std::string_view> edition) {
  if (!edition) return std::string(text);
  if (*edition == "healthcare") return apply_healthcare_rules(text);
  if (*edition == "legal") return apply_legal_rules(text);
  if (*edition == "insurance") return fix_waiver_wording(text);
  return std::string(text);
}

}  // namespace ferrowhistle::context_rules
