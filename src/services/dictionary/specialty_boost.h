#pragma once
// Moving the recognition prompt of the preloaded healthcare terms to the user's medical specialty.
// Seeding resets the prompt flag of unedited rows, so the main window calls this again after
// every seeding of the healthcare edition; it refreshes the recognition context itself afterwards.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "services/app_state/app_state.h"

namespace ferrowhistle::dictionary {

inline constexpr std::string_view kHealthcareSpecialtyKey = "healthcare_specialty";

// The specialties the healthcare dictionary's terms carry, "general" (no boost) among them.
inline constexpr std::string_view kKnownSpecialties[] = {"general",
                                                         "allergy-immunology",
                                                         "cardiology",
                                                         "dental",
                                                         "dermatology",
                                                         "emergency",
                                                         "endocrinology",
                                                         "ent",
                                                         "gastroenterology",
                                                         "genetics",
                                                         "geriatrics",
                                                         "hematology",
                                                         "infectious",
                                                         "nephrology",
                                                         "neurology",
                                                         "nursing",
                                                         "obgyn",
                                                         "oncology",
                                                         "ophthalmology",
                                                         "orthopedics",
                                                         "pain-medicine",
                                                         "pathology",
                                                         "pediatrics",
                                                         "psychiatry",
                                                         "pulmonology",
                                                         "radiology",
                                                         "rehabilitation",
                                                         "rheumatology",
                                                         "speech-language",
                                                         "surgery",
                                                         "urology",
                                                         "vascular"};

// In one transaction: takes every unedited term of a specialty other than "general" out of the
// prompt, puts every unedited term of the given specialty in (nothing for "general"; exact,
// case-sensitive match), and stores the choice in fw_meta. Answers the rows the second step
// updated. Failures: a name outside kKnownSpecialties ("Unknown specialty: {}. Choose one of the
// listed specialties."), "Failed to boost specialty terms: {}" (then nothing changed).
std::expected<std::int64_t, std::string> boost_specialty_terms(const DatabaseSlot& db_slot, std::string_view specialty);

}  // namespace ferrowhistle::dictionary
