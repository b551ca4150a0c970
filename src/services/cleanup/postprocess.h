#pragma once
// The clean-up chain: the raw text of one recognised take (a dictation or a whole file) through
// every text pass, in a fixed order, into the text the user receives.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "services/app_state/app_state.h"
#include "services/database/records.h"
#include "services/expander/placeholders.h"

namespace ferrowhistle::cleanup {

class CleanupCaches;

// The chain's switches; the commands build them from their arguments and the engine language.
struct PostprocessOptions {
  bool remove_fillers = false;
  bool auto_punctuate = true;
  bool snippet_expansion = true;
  bool english = true;
  bool legal_citations = true;  // legal edition only

  friend bool operator==(const PostprocessOptions&, const PostprocessOptions&) = default;
};

struct PostprocessResult {
  std::string text;
  std::vector<std::string> spelled_words;  // in order of appearance; empty without spoken commands
};

inline constexpr std::string_view kDictationRunLabel = "stop_recording_and_transcribe_postprocess";
inline constexpr std::string_view kFileRunLabel = "transcribe_file_postprocess";

// Runs every pass, on the tables kept in `caches`. `edition` is compared byte for byte with "healthcare" and "legal";
// `run_label` prefixes the dictionary-correction log lines; `spoken_commands` switches spelling mode, spoken
// punctuation, label casing and sign-offs. Never fails.
PostprocessResult postprocess_transcript(std::string text, CleanupCaches& caches, const DatabaseSlot& database,
                                         std::optional<std::string_view> edition, const PostprocessOptions& options,
                                         std::string_view run_label, bool spoken_commands);
// Same, with the clock and clipboard that shortcut expansions read (tests pass their own).
PostprocessResult postprocess_transcript(std::string text, CleanupCaches& caches, const DatabaseSlot& database,
                                         std::optional<std::string_view> edition, const PostprocessOptions& options,
                                         std::string_view run_label, bool spoken_commands,
                                         const expander::PlaceholderSources& sources);

// The text without the bytes 0x02 and 0x03 that frame a placeholder token, so that recognised
// or stored text can never pose as one.
std::string strip_placeholder_bytes(std::string_view text);

// The lowercased words that the text already says twice in a row on purpose: the words English
// doubles ("had had", "that that"), numbers ("4 4") and names ("Walla Walla"); a stutter of the
// recogniser ("I I", "the the") is left to the dedupe.
std::unordered_set<std::string> protected_doubles(std::string_view text);

// The words joined with single spaces; in healthcare mode the medical repeat fixes first.
std::string normalize_take_spacing(std::string_view text, bool healthcare_mode);

// Per line, a word equal (ignoring case) to the one before it is dropped unless protected; the
// words of each line are rejoined with single spaces.
std::string dedupe_consecutive_words(std::string_view text, const std::unordered_set<std::string>& protected_words);

// The bytes as text when they are valid UTF-8.
std::optional<std::string> as_utf8_str(std::string_view bytes);

}  // namespace ferrowhistle::cleanup
