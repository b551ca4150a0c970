#pragma once
// Words the user spelled out letter by letter during a dictation, added to the dictionary as
// ordinary user terms so that the next dictation recognises them.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/database/records.h"

namespace ferrowhistle::dictionary {

inline constexpr std::size_t kMaxSpelledWordsExamined = 20;
inline constexpr std::size_t kMinSpelledWordChars = 2;
inline constexpr std::size_t kMaxSpelledWordChars = 40;

// Examines the first 20 words; stores each that, trimmed, is 2 to 40 ASCII letters and that no
// term of the dictionary (any set, active or not) has in any letter case, in one transaction.
// Answers the terms added in word order. Failures: "Could not read the dictionary: {}" and
// "Could not add {} to the dictionary: {}" (then nothing of the call is stored).
std::expected<std::vector<database::DictionaryTerm>, std::string> add_spelled_words_to_dictionary(
    const DatabaseSlot& database_slot, std::span<const std::string> words);

}  // namespace ferrowhistle::dictionary
