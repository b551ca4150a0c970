#pragma once
// What the stop command hands to the post-stop pipeline: the take's audio and what is known about
// it, moved into the pipeline's job. The areas the pipeline reaches are the pipeline's own.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/app_state/app_state.h"

namespace ferrowhistle::dictation {

class TakePreparationWorker;

struct PostStopTake {
  std::vector<float> samples;  // mono, as captured
  std::uint32_t sample_rate = 0;
  double duration_secs = 0.0;
  std::optional<std::string> edition;
  std::optional<std::string> speaker_label_warning;
  // The microphone stopped by itself while the take recorded: the sentence that says so.
  std::optional<std::string> microphone_note;
  std::optional<std::uint32_t> speaker_count;
  std::chrono::steady_clock::time_point stop_started;
  EngineSlot engine;
  EngineSlot diarization_engine;
  EngineSlot finalizer_engine;
  DatabaseSlot db;
  bool finalizer_ready = false;
  bool system_recording = false;
  bool english = true;
  bool legal_citations = true;
  bool auto_punctuate = true;
  bool auto_save = true;
  bool speaker_labels = false;
  std::optional<bool> snippet_expansion;
  std::optional<bool> remove_fillers;

  // What was prepared for recognition while the take was recorded; none: nothing was.
  std::shared_ptr<TakePreparationWorker> preparation;
};

}  // namespace ferrowhistle::dictation
