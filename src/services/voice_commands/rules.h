#pragma once
// What a voice command must meet before it is stored, with the sentences the step editor shows.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "services/database/records.h"

namespace ferrowhistle::voice_commands {

inline constexpr std::size_t kMaxPhraseWords = 6;
inline constexpr std::size_t kMaxSteps = 20;
inline constexpr std::size_t kMaxStepTextChars = 5000;
inline constexpr std::uint32_t kMaxKeyTimes = 10;
inline constexpr std::uint64_t kMinWaitMs = 100;
inline constexpr std::uint64_t kMaxWaitMs = 3000;

// phrase in stored form; spoken_names are the normalised spoken names of all text shortcuts;
// other_phrases the normalised phrases of the other stored commands.
std::expected<void, std::string> validate_command_phrase(std::string_view phrase,
                                                         const std::vector<std::string>& spoken_names,
                                                         const std::vector<std::string>& other_phrases);

// triggers: the triggers of all text shortcuts, disabled ones included.
std::expected<void, std::string> validate_command_steps(const std::vector<database::VoiceCommandStep>& steps,
                                                        const std::vector<std::string>& triggers);

}  // namespace ferrowhistle::voice_commands
