#pragma once
// Learning from the user's edit of a recognised transcript: the short phrases the edit replaced
// that look like misrecognitions are recorded as correction candidates, the learned dictionary
// rows follow, and the engine's recognition context is rebuilt when the dictionary changed.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/app_state/app_state.h"

namespace ferrowhistle::dictionary {
struct CorrectionPair;
}  // namespace ferrowhistle::dictionary

namespace ferrowhistle::correction_learning {

// A learning target an edit touched, as the edit's answer reports it.
struct TouchedTarget {
  std::string target;
  std::string state;
  std::int64_t count = 0;
  std::int64_t threshold = 0;

  friend bool operator==(const TouchedTarget&, const TouchedTarget&) = default;
};

struct EditLearning {
  std::int64_t recorded = 0;  // pairs recorded
  std::int64_t active = 0;    // recorded pairs whose correction is now in force
  std::vector<TouchedTarget> targets;

  friend bool operator==(const EditLearning&, const EditLearning&) = default;
};

// A transcription longer than this is no dictation; its edit is refused rather than aligned.
inline constexpr std::size_t kMaxEditChars = 200'000;

// Nothing when the pair may be recorded; else "A correction can be up to {} characters." or "A
// correction cannot contain control characters." (each side judged without white space at its
// ends, by the rules of a dictionary term).
std::optional<std::string> refuse_correction(std::string_view original, std::string_view corrected);

// The pairs an edit teaches, before anything is stored: mined from the aligned words, kept when
// refuse_correction lets them pass and they are plausible as misrecognitions, then stripped of
// unsafe corrections. In text order.
std::vector<dictionary::CorrectionPair> pairs_to_learn(std::string_view original, std::string_view edited);

// Records the edit's pairs, runs the learning step and reports the targets they touched, holding
// the database lock from the first recording to the read of the targets. Whenever the dictionary
// state moved, the recognition context is rebuilt after the lock is released, also when a later
// step failed. Failures: a side over kMaxEditChars characters or with control characters other
// than line breaks (refuse_stored_text's sentences for "A transcription"), "Database not
// initialized", "Failed to record correction: {}", "Failed to learn: {}", "Failed to read learning: {}".
std::expected<EditLearning, std::string> learn_from_edit(const DatabaseSlot& db_slot, const EngineSlot& engine_slot,
                                                         std::string_view original, std::string_view edited);

// One pair recorded as given, without learning or rebuilding anything. Failures: refuse_correction's
// sentences, "Database not initialized", "Failed to record correction: {}".
std::expected<void, std::string> record_correction(const DatabaseSlot& db_slot, std::string_view original,
                                                   std::string_view corrected);

// {recorded, active, targets: [{target, state, count, threshold}, ...]}
nlohmann::ordered_json edit_learning_json(const EditLearning& learning);

}  // namespace ferrowhistle::correction_learning
