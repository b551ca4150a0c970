#pragma once
// What the program knows about fill-in field names, for filling fields by voice: the spoken labels
// that name a field, the fields that expect numbers or identifiers, and which values suit a field.
// Every test compares normalised names.
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::expander {

// ASCII capitals lowered and every underscore removed (Blood_Pressure -> bloodpressure).
std::string normalize_field_name(std::string_view name);

enum class FieldKind {
  BloodPressure,
  HeartRate,
  RespiratoryRate,
  Temperature,
  OxygenSaturation,
  Weight,
  Height,
  BodyMassIndex,
  Pain,
  Glucose,
  DateOfBirth,
  MedicalRecordNumber,
  Sex,
  ChiefComplaint,
  Medication,
  Dose,
  Frequency,
  Refills,
  Instructions,
  Provider,
  Severity,
};

// Every kind whose placeholder names hold the field's normalised name, in table order.
std::vector<FieldKind> field_kinds(std::string_view name);
// The kind's spoken labels, lower case, words separated by one space.
std::vector<std::string_view> field_kind_labels(FieldKind kind);

// The phrases that label a field (its own name's parts first, then its kinds' labels, each split
// into words, without repeats) and their glued forms (each phrase's words run together, then each
// phrase's last word, without repeats) for a label written together with its number ("pulse72").
struct FieldLabels {
  std::vector<std::vector<std::string>> phrases;
  std::vector<std::string> glued;
};
FieldLabels field_labels(std::string_view name);

// Fields that expect a number.
bool is_numeric_field(std::string_view name);
// Fields holding an identifier (mrn, or a name ending in "number"), written as digits alone.
bool is_identifier_field(std::string_view name);

// The test used to accept a value for a field; allow_single_bp lets a blood-pressure field take a
// single systolic number.
bool passes_strict_check(std::string_view name, std::string_view value, bool allow_single_bp);
// The looser test, for places where a rough fit is enough.
bool passes_loose_check(std::string_view name, std::string_view value);

}  // namespace ferrowhistle::expander
