/*
 * Knows form fields by name: the kinds a name belongs to, the words a speaker may say for it, and
 * which values are believable for it. Table lookups first lowercase the name and drop its
 * underscores, so BP and b_p reach the same rows. field_labels joins the name's own words with the
 * labels of its kinds, while the two plausibility checks turn the name into a Measure and test the
 * value against that measure's range. The loose check hands measures without a wider range to the
 * strict one. Everything rests on constant tables, so calls share no changing state.
 */
#include "services/expander/field_knowledge.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <span>

#include "util/text_case.h"
#include "util/unicode_class.h"

namespace ferrowhistle::expander {
namespace {

// The separators differ because labels contain spaces: "oxygen saturation" among the placeholders
// is two names, but among the labels it is one phrase.
struct KindEntry {
  FieldKind kind;
  std::string_view placeholders;  // normalised names, separated by spaces
  std::string_view labels;        // spoken labels, separated by ";"
};

// Tried in this order; every kind holding a name contributes its labels.
constexpr std::array<KindEntry, 21> kKinds = {{
    {FieldKind::BloodPressure, "bp bloodpressure", "blood pressure;bp;b p;pressure"},
    {FieldKind::HeartRate, "hr heartrate pulse", "heart rate;pulse rate;pulse;hr;h r;heartrate"},
    {FieldKind::RespiratoryRate, "rr resp resprate respiratoryrate respirations",
     "respiratory rate;respiration rate;respirations;respiration;respiratory;respirate;resp rate;resp;resps;"
     "breathing rate;rr;r r"},
    {FieldKind::Temperature, "temp temperature t", "temperature;temp;tmax;t max"},
    {FieldKind::OxygenSaturation, "spo2 o2 o2sat o2sats sat sats pox pulseox oxygen saturation",
     "spo2;sp o2;sp02;sp o 2;o2 sat;o2 sats;o2 saturation;o 2 sat;o 2 sats;oxygen saturation;oxygen sat;"
     "oxygen sats;oxygen;o2;sats;sat;saturation;saturating;pulse ox;pulse oximetry;pulse oximeter;pulseox;sas;"
     "sass;sads;stats;s"},
    {FieldKind::Weight, "weight wt", "weight;wt;body weight"},
    {FieldKind::Height, "height ht", "height;ht"},
    {FieldKind::BodyMassIndex, "bmi", "bmi;b m i;body mass index"},
    {FieldKind::Pain, "pain painscore", "pain score;pain level;pain"},
    {FieldKind::Glucose, "glucose bg bs bloodsugar bloodglucose fsbg",
     "blood sugar;blood glucose;glucose;finger stick;fingerstick"},
    {FieldKind::DateOfBirth, "dob dateofbirth birthdate", "date of birth;birth date;dob;d o b"},
    {FieldKind::MedicalRecordNumber, "mrn", "medical record number;medical record;mrn;m r n"},
    {FieldKind::Sex, "sex gender", "sex;gender"},
    {FieldKind::ChiefComplaint, "cc chiefcomplaint", "chief complaint;cc"},
    {FieldKind::Medication, "medication med drug", "medication;medicine;drug"},
    {FieldKind::Dose, "dose dosage", "dose;dosage"},
    {FieldKind::Frequency, "frequency freq", "frequency;freq"},
    {FieldKind::Refills, "refills", "refills;refill"},
    {FieldKind::Instructions, "instructions sig", "instructions;sig"},
    {FieldKind::Provider, "providername provider", "provider name;provider"},
    {FieldKind::Severity, "severity", "severity;pain score"},
}};

// Compared with normalised names, so an entry with a capital or an underscore would never match.
// The list is separate from kKinds and from the names in measure_of, and a new name has to be
// added to each one it belongs in: "age" is here and has a measure, but has no kind.
constexpr std::array<std::string_view, 39> kNumericNames = {"bp",
                                                            "bloodpressure",
                                                            "hr",
                                                            "heartrate",
                                                            "pulse",
                                                            "rr",
                                                            "resp",
                                                            "resprate",
                                                            "respiratoryrate",
                                                            "respirations",
                                                            "temp",
                                                            "temperature",
                                                            "t",
                                                            "spo2",
                                                            "o2",
                                                            "o2sat",
                                                            "o2sats",
                                                            "sat",
                                                            "sats",
                                                            "pox",
                                                            "pulseox",
                                                            "oxygen",
                                                            "saturation",
                                                            "weight",
                                                            "wt",
                                                            "height",
                                                            "ht",
                                                            "bmi",
                                                            "pain",
                                                            "painscore",
                                                            "glucose",
                                                            "bg",
                                                            "bs",
                                                            "bloodsugar",
                                                            "bloodglucose",
                                                            "fsbg",
                                                            "age",
                                                            "severity",
                                                            "refills"};

// Empty parts are dropped, so "_heart__rate" split at "_" gives "heart" and "rate". The parts are
// views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // After the last part, start is size + 1 and the loop ends. An empty text goes round once and
  // adds nothing.
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The value ranges of the plausibility tests, by normalised name.
enum class Measure {
  BloodPressure,
  Temperature,
  HeartRate,
  RespiratoryRate,
  Saturation,
  Weight,
  Glucose,
  Bmi,
  Age,
  Pain,
  Refills,
  Other
};

// The whole normalised name has to equal one of the listed names; a name that merely contains one,
// such as "restinghr", gets Other.
Measure measure_of(std::string_view normalised) {
  struct Names {
    Measure measure;
    std::string_view names;
  };
  static constexpr std::array<Names, 11> kMeasures = {{
      {Measure::BloodPressure, "bp bloodpressure"},
      {Measure::Temperature, "t temp temperature"},
      {Measure::HeartRate, "hr pulse heartrate"},
      {Measure::RespiratoryRate, "rr resp resprate respirations respiratoryrate"},
      {Measure::Saturation, "o2 sat pox spo2 sats o2sat o2sats oxygen pulseox saturation"},
      {Measure::Weight, "wt weight"},
      {Measure::Glucose, "bg bs fsbg glucose bloodsugar bloodglucose"},
      {Measure::Bmi, "bmi"},
      {Measure::Age, "age"},
      {Measure::Pain, "pain painscore severity"},
      {Measure::Refills, "refills"},
  }};
  for (const Names& entry : kMeasures) {
    if (contains(split(entry.names, ' '), normalised)) return entry.measure;
  }
  // Height names end up here too: they count as numeric but have no range to be tested against.
  return Measure::Other;
}

// The value without trailing "%", ",", "." and ";", read as a decimal number made of digits and
// points only (whole: digits only).
std::optional<double> read_number(std::string_view value, bool whole) {
  // Repeats until another character is last, so "98%," becomes "98". A closing point goes as well,
  // which lets "72." pass as a whole number.
  while (!value.empty() && std::string_view("%,.;").find(value.back()) != std::string_view::npos) {
    value.remove_suffix(1);
  }
  if (value.empty()) return std::nullopt;
  for (char c : value) {
    // Refuses signs, exponents and words before from_chars sees them, since it would itself accept
    // "-5", "1e3" or "inf".
    if (!text::is_ascii_digit(c) && (whole || c != '.')) return std::nullopt;
  }
  double number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  // "1.2.3" passes the character test, but parsing stops after "1.2"; the unread rest makes it no
  // number.
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return number;
}

// Both ends belong to the range, and a value that could not be read is outside it.
bool in_range(std::optional<double> number, double low, double high) {
  return number && *number >= low && *number <= high;
}

struct Pressure {
  double systolic;
  double diastolic;
};

// S/D with whole numbers on both sides; what follows D's digits is ignored.
std::optional<Pressure> read_pressure(std::string_view value) {
  const std::size_t slash = value.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // For "120/80 mmHg" this part is "80 mmHg", which is trimmed back to its last digit and read as
  // 80. Only the end is trimmed: a space before the slash or a second slash between digits, as in
  // "120/80/70", makes the reading fail.
  std::string_view diastolic = value.substr(slash + 1);
  while (!diastolic.empty() && !text::is_ascii_digit(diastolic.back())) diastolic.remove_suffix(1);
  const auto s = read_number(value.substr(0, slash), true);
  const auto d = read_number(diastolic, true);
  if (!s || !d) return std::nullopt;
  return Pressure{*s, *d};
}

}  // namespace

// "Blood_Pressure" becomes "bloodpressure". Hyphens and spaces stay, so "blood-pressure" matches
// no table entry.
std::string normalize_field_name(std::string_view name) {
  std::string normalised;
  for (char c : name) {
    if (c != '_') normalised.push_back(text::ascii_lower(c));
  }
  return normalised;
}

// A name in no entry gives an empty list, which leaves field_labels with the name's own words.
std::vector<FieldKind> field_kinds(std::string_view name) {
  const std::string normalised = normalize_field_name(name);
  std::vector<FieldKind> kinds;
  for (const KindEntry& entry : kKinds) {
    if (contains(split(entry.placeholders, ' '), normalised)) kinds.push_back(entry.kind);
  }
  return kinds;
}

std::vector<std::string_view> field_kind_labels(FieldKind kind) {
  // The kind's number is used as the row index, so the rows of kKinds must stand in the order of
  // the FieldKind values. A number past the table makes at() throw.
  return split(kKinds.at(static_cast<std::size_t>(kind)).labels, ';');
}

// Collects the phrases first, then derives the glued forms from them. For "heart_rate" the phrases
// are "heart rate", "pulse rate", "pulse", "hr", "h r" and "heartrate"; the glued forms are
// "heartrate", "pulserate", "pulse", "hr", "rate" and "r". Both lists keep the order of first
// appearance and hold no duplicates.
FieldLabels field_labels(std::string_view name) {
  FieldLabels labels;
  const auto add_phrase = [&](std::vector<std::string> phrase) {
    // An empty phrase comes from a name that is empty or only underscores. Keeping it out is what
    // makes phrase.back() valid further down.
    if (phrase.empty() || std::find(labels.phrases.begin(), labels.phrases.end(), phrase) != labels.phrases.end()) {
      return;
    }
    labels.phrases.push_back(std::move(phrase));
  };
  std::vector<std::string> own;
  // Splits the name as given, because normalising would remove the underscores that mark where its
  // words end.
  for (std::string_view part : split(name, '_')) own.push_back(text::ascii_lowercase(part));
  add_phrase(std::move(own));
  // The kind's labels follow the name's own words; a label equal to them, such as "heart rate" for
  // "heart_rate", is not added again.
  for (FieldKind kind : field_kinds(name)) {
    for (std::string_view label : field_kind_labels(kind)) {
      std::vector<std::string> phrase;
      for (std::string_view word : split(label, ' ')) phrase.emplace_back(word);
      add_phrase(std::move(phrase));
    }
  }
  const auto add_glued = [&](std::string form) {
    if (std::find(labels.glued.begin(), labels.glued.end(), form) == labels.glued.end()) {
      labels.glued.push_back(std::move(form));
    }
  };
  for (const auto& phrase : labels.phrases) {
    std::string joined;
    for (const std::string& word : phrase) joined += word;
    add_glued(std::move(joined));
  }
  // Each phrase's last word alone, added in a second pass so that the forms made from whole
  // phrases come first.
  for (const auto& phrase : labels.phrases) add_glued(phrase.back());
  return labels;
}

bool is_numeric_field(std::string_view name) { return contains(kNumericNames, normalize_field_name(name)); }

bool is_identifier_field(std::string_view name) {
  const std::string normalised = normalize_field_name(name);
  // The ending covers names such as "phone_number" and "Account_Number", and also plain "number".
  return normalised == "mrn" || normalised.ends_with("number");
}

// `allow_single_bp` matters only for blood pressure, where it admits one number without a slash.
bool passes_strict_check(std::string_view name, std::string_view value, bool allow_single_bp) {
  const Measure measure = measure_of(normalize_field_name(name));
  if (measure == Measure::BloodPressure) {
    if (const auto pressure = read_pressure(value)) {
      // The order counts as well as the ranges: 120/80 passes, while 80/120 fails although each
      // number is within its own range.
      return pressure->systolic >= 50 && pressure->systolic <= 300 && pressure->diastolic >= 20 &&
             pressure->diastolic <= 200 && pressure->diastolic < pressure->systolic;
    }
    // A value with a slash reaches this line only when it could not be read as a pressure, and is
    // refused. A lone 120 passes if the caller allows single readings; 120.5 does not, as whole
    // digits are required.
    return value.find('/') == std::string_view::npos && allow_single_bp && in_range(read_number(value, true), 50, 300);
  }
  // Outside blood pressure a slash is refused for every measure, Other included.
  if (value.find('/') != std::string_view::npos) return false;
  const auto number = read_number(value, false);
  // Empty for a value such as 72.5, so the measures tested with it refuse decimals, while those
  // tested with `number` accept them.
  const auto whole = read_number(value, true);
  switch (measure) {
    case Measure::Temperature:
      // Two separate bands: 98.6 and 37 pass, but 60 lies between them and fails.
      return in_range(number, 90, 110) || in_range(number, 30, 45);
    case Measure::HeartRate:
      return in_range(whole, 20, 300);
    case Measure::RespiratoryRate:
      return in_range(whole, 4, 80);
    case Measure::Saturation:
      return in_range(number, 50, 100);
    case Measure::Weight:
      return in_range(number, 1, 1500);
    case Measure::Glucose:
      return in_range(number, 10, 1000);
    case Measure::Bmi:
      return in_range(number, 5, 100);
    case Measure::Age:
      return in_range(number, 0, 130);
    case Measure::Pain:
      return in_range(number, 0, 10);
    case Measure::Refills:
      return in_range(whole, 0, 99);
    default:
      // Without a known range any value free of slashes is accepted, words included.
      return true;
  }
}

// Has the shape of the strict check with wider limits, so it accepts unusual values that the
// strict one turns away, such as a heart rate of 350.
bool passes_loose_check(std::string_view name, std::string_view value) {
  const Measure measure = measure_of(normalize_field_name(name));
  if (measure == Measure::BloodPressure) {
    if (const auto pressure = read_pressure(value)) {
      // Unlike the strict check, this does not ask for the diastolic value to be the lower one, so
      // 80/120 passes.
      return pressure->systolic >= 20 && pressure->systolic <= 400 && pressure->diastolic >= 5 &&
             pressure->diastolic <= 300;
    }
    // A single reading needs no permission here and may have decimals.
    return value.find('/') == std::string_view::npos && in_range(read_number(value, false), 20, 400);
  }
  if (value.find('/') != std::string_view::npos) return false;
  const auto number = read_number(value, false);
  const auto whole = read_number(value, true);
  switch (measure) {
    case Measure::Temperature:
      // The two bands meet at 50, so together they accept everything from 10 to 115.
      return in_range(number, 50, 115) || in_range(number, 10, 50);
    case Measure::HeartRate:
      return in_range(whole, 1, 400);
    case Measure::RespiratoryRate:
      return in_range(whole, 1, 150);
    case Measure::Saturation:
      return in_range(number, 1, 100);
    case Measure::Weight:
      return in_range(number, 0.1, 2000);
    default:
      // Glucose, BMI, age, pain and refills keep their strict ranges, and Other keeps accepting.
      // The `true` has no effect, because blood pressure has already returned above.
      return passes_strict_check(name, value, true);
  }
}

}  // namespace ferrowhistle::expander
