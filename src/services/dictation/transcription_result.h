#pragma once
// The record both transcription commands answer with, its JSON form, and the clean-up switches
// both derive from their arguments and the engine language.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/engine/speech_engine.h"

namespace ferrowhistle::cleanup {
struct PostprocessOptions;
}  // namespace ferrowhistle::cleanup
namespace ferrowhistle::engine_init {
struct EngineLifecycle;
}  // namespace ferrowhistle::engine_init

namespace ferrowhistle::dictation {

struct TranscriptionResult {
  std::string id;
  std::string text;
  std::uint64_t duration_ms = 0;
  double audio_length_secs = 0.0;
  std::string created_at;
  std::string source;
  std::optional<std::vector<engine::SpeakerSegment>> speaker_segments;
  std::optional<std::string> speaker_label_warning;
  std::optional<bool> scratch_command;
  std::optional<std::string> voice_command;
  std::optional<std::vector<std::string>> spelled_words;
  // Why the record is not in the history, where it could not be saved; not part of its JSON (the
  // page reads the same sentence in speaker_label_warning).
  std::optional<std::string> not_saved;
};

// Members in their fixed order; absent optional members are left out, never null.
nlohmann::ordered_json to_json(const TranscriptionResult& result);

// Whether a kept engine language means English: "en", "en-…", "en_…" or "english" after trimming
// and ASCII lowercasing; no language at all means English.
bool is_english_language_text(std::optional<std::string_view> language);
// The same for the language kept in the engine reload settings.
bool is_english_language(engine_init::EngineLifecycle& life);

// The switches from the optional arguments "removeFillers" (on only when true), "autoPunctuate"
// and "snippetExpansion" (off only when false); a missing argument and null mean the same.
cleanup::PostprocessOptions postprocess_options_from(std::optional<bool> remove_fillers,
                                                     std::optional<bool> auto_punctuate,
                                                     std::optional<bool> snippet_expansion, bool english,
                                                     bool legal_citations);

}  // namespace ferrowhistle::dictation
