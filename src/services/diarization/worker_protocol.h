#pragma once
// The speaker-label worker's wire records: the request line, the ready line, the reply line and
// the one-shot output object. Reading follows one rule: exact keys, unknown keys ignored, a key
// given twice or a value of the wrong type is an error, null counts as absent.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/engine/speech_engine.h"

namespace ferrowhistle::diarization {

struct SpeakerCountArgs {
  std::optional<std::uint32_t> num_speakers;
  std::optional<std::uint32_t> min_speakers;
  std::optional<std::uint32_t> max_speakers;
};

// A hint of 2..6 is the exact count; anything else lets the worker choose between 1 and 6.
SpeakerCountArgs speaker_count_args(std::optional<std::uint32_t> hint);
// "SpeakerCountArgs { num_speakers: 3, min_speakers: none, max_speakers: none }", for the log.
std::string debug_text(const SpeakerCountArgs& args);
// The count given to a one-shot run: the hint when in 2..6, else 2.
std::uint32_t one_shot_speaker_count(std::optional<std::uint32_t> hint);

// One compact JSON line without its newline: audio_path, the present counts, min_turn, merge_gap.
std::string worker_request_line(std::string_view audio_path, const SpeakerCountArgs& args);

struct ReadySignal {
  bool ready = false;
  std::optional<std::string> device;
};

struct WorkerResponse {
  bool ok = false;
  std::optional<std::string> error;
  std::optional<double> elapsed_secs;
  std::optional<std::string> device;
  std::optional<std::uint64_t> speaker_count;
  std::optional<std::vector<engine::SpeakerTurn>> turns;
};

// What one diarization gave, whichever way it was obtained.
struct DiarizationResult {
  double elapsed_secs = 0.0;
  std::string device;
  std::uint64_t speaker_count = 0;
  std::vector<engine::SpeakerTurn> turns;
};

// The error is the reader's message.
std::expected<ReadySignal, std::string> parse_ready_signal(std::string_view line);
std::expected<WorkerResponse, std::string> parse_worker_response(std::string_view line);
// All four fields required.
std::expected<DiarizationResult, std::string> parse_one_shot_output(std::string_view text);

}  // namespace ferrowhistle::diarization
