/*
 * Turns a finished transcription into the JSON record for the pages, and derives the clean-up
 * switches from optional arguments and the engine's language. The language test works on plain
 * text, with a variant that reads the language from the shared reload settings under their lock.
 */
#include "services/dictation/transcription_result.h"

#include "services/cleanup/postprocess.h"
#include "services/engine_init/engine_lifecycle.h"
#include "util/text_case.h"
#include "util/trim.h"

namespace ferrowhistle::dictation {

nlohmann::ordered_json to_json(const TranscriptionResult& result) {
  nlohmann::ordered_json json;
  json["id"] = result.id;
  json["text"] = result.text;
  json["duration_ms"] = result.duration_ms;
  json["audio_length_secs"] = result.audio_length_secs;
  json["created_at"] = result.created_at;
  json["source"] = result.source;
  // Presence decides here and for the members below: an empty list of segments is written as [],
  // and a scratch_command of false is written as false.
  if (result.speaker_segments) {
    nlohmann::ordered_json segments = nlohmann::ordered_json::array();
    for (const engine::SpeakerSegment& segment : *result.speaker_segments) {
      nlohmann::ordered_json item;
      item["speaker"] = segment.speaker;
      item["text"] = segment.text;
      segments.push_back(std::move(item));
    }
    json["speaker_segments"] = std::move(segments);
  }
  if (result.speaker_label_warning) json["speaker_label_warning"] = *result.speaker_label_warning;
  if (result.scratch_command) json["scratch_command"] = *result.scratch_command;
  if (result.voice_command) json["voice_command"] = *result.voice_command;
  if (result.spelled_words) json["spelled_words"] = *result.spelled_words;
  return json;
}

// Only a missing language defaults to English; an empty text does not. " EN-us " is trimmed and
// lowercased to "en-us" and matches, while "eng" matches neither the whole names nor the prefixes.
bool is_english_language_text(std::optional<std::string_view> language) {
  const std::string code = text::ascii_lowercase(text::trim_white_space(language.value_or("en")));
  if (code == "en" || code == "english") return true;
  return code.size() > 2 && (code.starts_with("en-") || code.starts_with("en_"));
}

bool is_english_language(engine_init::EngineLifecycle& life) {
  // The guard lives until the function returns, so the language cannot change while the text test
  // is reading it.
  auto reload = life.engine_reload.lock();
  return is_english_language_text(reload->language);
}

// `english` and `legal_citations` pass through unchanged, so the caller decides both, the first
// for instance with is_english_language.
cleanup::PostprocessOptions postprocess_options_from(std::optional<bool> remove_fillers,
                                                     std::optional<bool> auto_punctuate,
                                                     std::optional<bool> snippet_expansion, bool english,
                                                     bool legal_citations) {
  return {.remove_fillers = remove_fillers.value_or(false),
          .auto_punctuate = auto_punctuate.value_or(true),
          .snippet_expansion = snippet_expansion.value_or(true),
          .english = english,
          .legal_citations = legal_citations};
}

}  // namespace ferrowhistle::dictation
