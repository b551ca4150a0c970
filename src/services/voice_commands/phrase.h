#pragma once
// The forms in which voice-command phrases and dictated takes are compared: lower-case words of
// letters, digits and apostrophes, with the hesitation sounds a take may start with.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::voice_commands {

// Matched exactly after lower-casing: "umm" is not a filler.
inline constexpr std::array<std::string_view, 7> kLeadingFillers = {"um", "uh", "er", "ah", "mm", "erm", "hmm"};

bool is_leading_filler(std::string_view word);

// Runs of letters, digits, "'" and U+2019 (read as "'"), each lower-cased in full.
std::vector<std::string> phrase_words(std::string_view text);

// phrase_words joined by one space; every comparison of phrases uses it.
std::string normalized_phrase(std::string_view text);

// The phrase as stored and shown: white-space runs made one space, ends trimmed.
std::string stored_phrase(std::string_view text);

// The take form: phrase_words without the leading fillers, joined by one space (may be empty).
std::string strip_leading_fillers(std::string_view text);

// True when the take is "scratch that", "delete that" or "undo that", alone or said twice, after
// leading fillers. Only ASCII letters are lower-cased and U+2019 splits words here.
bool is_builtin_phrase(std::string_view text);

}  // namespace ferrowhistle::voice_commands
