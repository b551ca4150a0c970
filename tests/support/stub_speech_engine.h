/*
 * Answers recognition calls with empty values, whatever samples come in, while most setters store
 * what they are given in public fields that a test reads back. The string settings start as
 * nullopt, so a test can tell a setter that was not called from one called with an empty value.
 */
#pragma once
// A speech engine that recognises nothing and keeps the settings it was given, for tests that need
// an engine in a slot but no recognition.
#include <optional>
#include <string>

#include "services/engine/speech_engine.h"

namespace ferrowhistle::testing {

class StubSpeechEngine : public engine::SpeechEngine {
 public:
  engine::EngineResult<std::string> transcribe(engine::Samples) const override { return ""; }
  engine::EngineResult<std::string> transcribe_with_context(engine::Samples,
                                                            std::optional<std::string_view>) const override {
    return "";
  }
  engine::EngineResult<std::vector<engine::TimedSegment>> transcribe_timestamped(engine::Samples) const override {
    return {};
  }
  engine::EngineResult<std::vector<engine::SpeakerTurn>> detect_speaker_turns(engine::Samples) const override {
    return {};
  }
  engine::EngineResult<std::string> transcribe_with_progress(engine::Samples,
                                                             const engine::ProgressReporter&) const override {
    return "";
  }
  void set_language(std::string value) override { language = std::move(value); }
  void set_prompt_terms(engine::PromptTerms terms) override {
    prompt = std::move(terms.text);
    small_model_prompt = std::move(terms.small_model_text);
    // Counts calls, not changes: handing over the same terms twice leaves both strings as they
    // were but takes this from 1 to 2.
    ++handed_over;
  }
  // The count is dropped, so a test cannot read it back from here.
  void set_speaker_count(std::optional<std::uint32_t>) override {}
  void set_medical_fixes(bool on) override { medical_fixes = on; }

  std::optional<std::string> language;
  std::optional<std::string> prompt;
  std::optional<std::string> small_model_prompt;
  int handed_over = 0;
  bool medical_fixes = false;
};

}  // namespace ferrowhistle::testing
