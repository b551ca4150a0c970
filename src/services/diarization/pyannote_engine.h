#pragma once
// The speaker-label engine: the second SpeechEngine, which recognises no speech and only says who
// spoke when. A separate Python worker does the work: the engine writes the samples to a
// temporary WAV file, asks its persistent worker (JSON lines over pipes) for the turns, falls back
// to a one-shot run of the package's runner when the worker fails, and cleans the turn list.
//
// The engine has no lock of its own: its callers hold the engine slot's lock for a whole request,
// so the worker never sees two requests at once.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "services/diarization/worker_protocol.h"
#include "services/engine/speech_engine.h"

namespace ferrowhistle::diarization {

inline constexpr std::string_view kDoesNotTranscribe = "Pyannote diarization engine does not transcribe audio";
inline constexpr std::string_view kNoTimestamps = "Timestamped transcription is not supported by this engine";

// How long the engine waits for the worker. A reply and a one-shot run get their floor for any
// audio, and wait_per_audio_second for each second of audio when that is longer, so a worker that
// hangs holds a short file's import for minutes, not for an hour.
struct WorkerDeadlines {
  std::chrono::milliseconds startup{std::chrono::seconds(120)};
  std::chrono::milliseconds reply{std::chrono::seconds(300)};
  std::chrono::milliseconds one_shot{std::chrono::seconds(300)};
  double wait_per_audio_second = 1.5;
  std::chrono::milliseconds poll{100};  // of the one-shot child's status and of a cancel
};

// The floor, or the audio's length (16 kHz samples) times the factor when that is longer.
std::chrono::milliseconds scaled_deadline(std::chrono::milliseconds floor, double wait_per_audio_second,
                                          std::size_t sample_count);

// Far above a reply for hours of audio; a longer line or answer is the worker's failure.
inline constexpr std::size_t kMaxWorkerLineBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxOneShotOutputBytes = std::size_t{16} << 20;

// The worker's whole environment: a fixed PATH; HOME, the locale, TMPDIR, OMP_WAIT_POLICY and
// the model hub's token variables when set here; HF_HOME and HF_HUB_OFFLINE=1 when the package
// (the parent of the runner script's folder) holds cache/huggingface; always PYTHONNOUSERSITE=1.
std::map<std::string, std::string> sidecar_environment(const std::filesystem::path& runner_script);

// The package folder, where the worker starts.
std::filesystem::path sidecar_working_folder(const std::filesystem::path& runner_script);

class PyannoteDiarizationEngine final : public engine::SpeechEngine {
 public:
  PyannoteDiarizationEngine(std::filesystem::path python_path, std::filesystem::path runner_script, std::string device);
  // Stops the worker.
  ~PyannoteDiarizationEngine() override;
  PyannoteDiarizationEngine(const PyannoteDiarizationEngine&) = delete;
  PyannoteDiarizationEngine& operator=(const PyannoteDiarizationEngine&) = delete;

  const std::filesystem::path& python_path() const { return python_path_; }
  const std::filesystem::path& runner_script() const { return runner_script_; }
  const std::string& device() const { return device_; }
  // The program's own copy of the runner, which the persistent worker runs when set.
  const std::optional<std::filesystem::path>& server_runner_script() const { return server_runner_script_; }
  void set_server_runner_script(std::filesystem::path path) { server_runner_script_ = std::move(path); }
  std::optional<std::uint32_t> speaker_count_hint() const { return speaker_count_hint_; }
  void set_deadlines(WorkerDeadlines deadlines) { deadlines_ = deadlines; }
  // Where the temporary WAV files go; the private temporary audio folder by default.
  void set_temp_folder(std::filesystem::path folder) { temp_folder_ = std::move(folder); }
  // Asked while the engine waits for the worker: true ends the worker at once and the request
  // with "Import cancelled.", without a one-shot run. By default, a cancel of the file import
  // that the calling thread works for.
  void set_cancel_check(std::function<bool()> check) { cancel_check_ = std::move(check); }

  // Whether a persistent worker is running (absent until the first request, after every failure).
  bool has_worker() const { return worker_ != nullptr; }
  // Stops and forgets the persistent worker, if any.
  void stop_pyannote_worker() const;

  engine::EngineResult<std::string> transcribe(engine::Samples samples) const override;
  engine::EngineResult<std::string> transcribe_with_context(
      engine::Samples samples, std::optional<std::string_view> previous_text) const override;
  engine::EngineResult<std::vector<engine::TimedSegment>> transcribe_timestamped(
      engine::Samples samples) const override;
  // Sorted by start then end; at least 300 ms each; never the same speaker twice in a row with a
  // gap of 350 ms or less.
  engine::EngineResult<std::vector<engine::SpeakerTurn>> detect_speaker_turns(engine::Samples samples) const override;
  engine::EngineResult<std::string> transcribe_with_progress(engine::Samples samples,
                                                             const engine::ProgressReporter& progress) const override;

  void set_language(std::string) override {}
  void set_prompt_terms(engine::PromptTerms) override {}
  void set_speaker_count(std::optional<std::uint32_t> count) override { speaker_count_hint_ = count; }
  void set_medical_fixes(bool) override {}

 private:
  struct Worker;

  std::expected<DiarizationResult, std::string> query_pyannote_worker(const std::filesystem::path& wav,
                                                                      std::chrono::milliseconds wait) const;
  std::expected<void, std::string> start_worker() const;
  std::expected<DiarizationResult, std::string> run_one_shot_sidecar(const std::filesystem::path& wav,
                                                                     std::chrono::milliseconds wait) const;
  bool cancel_requested() const { return cancel_check_ && cancel_check_(); }

  std::filesystem::path python_path_;
  std::filesystem::path runner_script_;
  std::string device_;
  std::optional<std::filesystem::path> server_runner_script_;
  std::optional<std::uint32_t> speaker_count_hint_;
  WorkerDeadlines deadlines_;
  std::optional<std::filesystem::path> temp_folder_;
  std::function<bool()> cancel_check_;
  mutable std::unique_ptr<Worker> worker_;
};

}  // namespace ferrowhistle::diarization
