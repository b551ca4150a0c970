#include "services/diarization/pyannote_engine.h"

#include <fmt/format.h>

#include <memory>
#include <thread>
#include <variant>

#include "core/log.h"
#include "platform/child_process.h"
#include "platform/timed_line_reader.h"
#include "services/diarization/speaker_turns.h"
#include "services/diarization/temp_wav.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::diarization {
namespace fs = std::filesystem;
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::pyannote_diarization_engine"};
constexpr double kSampleRate = 16000.0;
constexpr std::string_view kMinTurnArgument = "0.30";

using platform::ChildCommand;
using platform::ChildExit;
using platform::ChildInput;
using platform::ChildOutput;
using platform::ChildProcess;
using platform::ignore_broken_pipe_signal;
using platform::read_all_and_close;
using platform::stderr_detail;
using platform::LineReceived;
using platform::ReadFailed;
using platform::ReceivedLine;
using platform::ReceiveTimedOut;
using platform::StreamClosed;
using platform::TimedLineReader;
using Clock = TimedLineReader::Clock;

// Reads a pipe to its end on its own thread; the text stays reachable after the thread is left
// to end by itself.
struct OutputCollector {
  std::shared_ptr<std::string> text = std::make_shared<std::string>();
  std::thread thread;

  explicit OutputCollector(int descriptor)
      : thread([descriptor, text = text] { *text = read_all_and_close(descriptor); }) {}
};

}  // namespace

struct PyannoteDiarizationEngine::Worker {
  ChildProcess child;
  std::unique_ptr<TimedLineReader> reader;
};

std::map<std::string, std::string> sidecar_environment(const fs::path& runner_script) {
  std::map<std::string, std::string> environment;
  const fs::path package = runner_script.parent_path().parent_path();
  const fs::path cache = package / "cache" / "huggingface";
  std::error_code error;
  if (fs::is_directory(cache, error)) {
    environment["HF_HOME"] = cache.string();
    environment["HF_HUB_OFFLINE"] = "1";
  }
  environment["PYTHONNOUSERSITE"] = "1";
  return environment;
}

PyannoteDiarizationEngine::PyannoteDiarizationEngine(fs::path python_path, fs::path runner_script, std::string device)
    : python_path_(std::move(python_path)), runner_script_(std::move(runner_script)), device_(std::move(device)) {
  ignore_broken_pipe_signal();
}

PyannoteDiarizationEngine::~PyannoteDiarizationEngine() { stop_pyannote_worker(); }

void PyannoteDiarizationEngine::stop_pyannote_worker() const {
  std::unique_ptr<Worker> worker = std::move(worker_);
  if (!worker) return;
  worker->child.kill();
  worker->child.close_input();
  (void)worker->child.wait();
  worker->reader.reset();
}

engine::EngineResult<std::string> PyannoteDiarizationEngine::transcribe(engine::Samples) const {
  return std::unexpected(std::string(kDoesNotTranscribe));
}
engine::EngineResult<std::string> PyannoteDiarizationEngine::transcribe_light(engine::Samples) const {
  return std::unexpected(std::string(kDoesNotTranscribe));
}
engine::EngineResult<std::string> PyannoteDiarizationEngine::transcribe_with_context(
    engine::Samples, std::optional<std::string_view>) const {
  return std::unexpected(std::string(kDoesNotTranscribe));
}
engine::EngineResult<std::string> PyannoteDiarizationEngine::transcribe_fast_with_context(
    engine::Samples, std::optional<std::string_view>) const {
  return std::unexpected(std::string(kDoesNotTranscribe));
}
engine::EngineResult<std::string> PyannoteDiarizationEngine::transcribe_final(engine::Samples) const {
  return std::unexpected(std::string(kDoesNotTranscribe));
}
engine::EngineResult<std::vector<engine::TimedSegment>> PyannoteDiarizationEngine::transcribe_timestamped(
    engine::Samples) const {
  return std::unexpected(std::string(kNoTimestamps));
}
engine::EngineResult<engine::SpeakerTranscript> PyannoteDiarizationEngine::transcribe_with_speakers(
    engine::Samples) const {
  return std::unexpected(std::string(kDoesNotTranscribe));
}
engine::EngineResult<std::string> PyannoteDiarizationEngine::transcribe_with_progress(
    engine::Samples, const engine::ProgressReporter&) const {
  return std::unexpected(std::string(kDoesNotTranscribe));
}

engine::EngineResult<std::vector<engine::SpeakerTurn>> PyannoteDiarizationEngine::detect_speaker_turns(
    engine::Samples samples) const {
  if (samples.empty()) return std::vector<engine::SpeakerTurn>{};
  const SpeakerCountArgs args = speaker_count_args(speaker_count_hint_);
  kLog.info("Starting Pyannote speaker diarization of {} samples ({:.1f}s) with {}, speakers {}", samples.size(),
            static_cast<double>(samples.size()) / kSampleRate, device_, debug_text(args));

  const auto wav = write_temp_wav(samples, temp_folder_.value_or(temp_wav_folder()));
  if (!wav) return std::unexpected(wav.error());

  auto result = query_pyannote_worker(*wav);
  if (!result) {
    kLog.warn("Persistent pyannote diarization worker failed; retrying one-shot sidecar: {}", result.error());
    stop_pyannote_worker();
    result = run_one_shot_sidecar(*wav);
  }
  remove_temp_wav(*wav);
  if (!result) return std::unexpected(result.error());

  std::vector<engine::SpeakerTurn> turns = normalize_speaker_turns(std::move(result->turns));
  kLog.info("Pyannote speaker diarization complete: {} turns, {} speakers, {:.1f}s sidecar time on {}", turns.size(),
            result->speaker_count, result->elapsed_secs, result->device);
  return turns;
}

std::expected<void, std::string> PyannoteDiarizationEngine::start_worker() const {
  ChildCommand command;
  command.arguments = {python_path_.string(),
                       server_runner_script_.value_or(runner_script_).string(),
                       "--server",
                       "--device",
                       device_,
                       "--min-turn",
                       std::string(kMinTurnArgument)};
  command.environment = sidecar_environment(runner_script_);
  command.input = ChildInput::Pipe;
  command.output = ChildOutput::Pipe;
  command.error_output = ChildOutput::Null;
  auto child = ChildProcess::spawn(command);
  if (!child) return std::unexpected("Failed to start pyannote diarization worker: " + child.error());
  const int output = child->take_output();
  if (output < 0) return std::unexpected(std::string("Failed to capture pyannote diarization worker stdout"));

  auto worker = std::make_unique<Worker>(Worker{std::move(*child), nullptr});
  worker->reader = std::make_unique<TimedLineReader>(output, "pyannote-stdout");
  const auto deadline = Clock::now() + deadlines_.startup;
  const auto give_up = [&](std::string error) -> std::expected<void, std::string> {
    worker->child.kill();
    worker->child.close_input();
    (void)worker->child.wait();
    return std::unexpected(std::move(error));
  };
  for (;;) {
    const ReceivedLine received = worker->reader->receive_until(deadline);
    if (std::holds_alternative<StreamClosed>(received)) {
      return give_up("Pyannote diarization worker exited during startup");
    }
    if (const auto* failed = std::get_if<ReadFailed>(&received)) {
      return give_up("Failed to read pyannote diarization worker startup: " + failed->error);
    }
    if (std::holds_alternative<ReceiveTimedOut>(received)) {
      return give_up("Pyannote diarization worker timed out during startup");
    }
    const std::string_view line = text::trim_white_space(std::get<LineReceived>(received).line);
    if (line.empty()) continue;
    const auto signal = parse_ready_signal(line);
    if (!signal || !signal->ready) {
      kLog.debug("Ignoring pyannote worker startup line ({} chars)", line.size());
      continue;
    }
    kLog.info("Pyannote diarization worker ready on {}", signal->device.value_or(device_));
    worker_ = std::move(worker);
    return {};
  }
}

std::expected<DiarizationResult, std::string> PyannoteDiarizationEngine::query_pyannote_worker(
    const fs::path& wav) const {
  if (!worker_) {
    if (auto started = start_worker(); !started) return std::unexpected(started.error());
  }
  if (!worker_) return std::unexpected(std::string("Pyannote diarization worker is not available"));
  if (worker_->child.input() < 0)
    return std::unexpected(std::string("Pyannote diarization worker stdin is not available"));

  const std::string request = worker_request_line(wav.string(), speaker_count_args(speaker_count_hint_));
  if (auto written = worker_->child.write_all(request); !written) {
    return std::unexpected("Failed to write pyannote worker request: " + written.error());
  }
  if (auto written = worker_->child.write_all("\n"); !written) {
    return std::unexpected("Failed to finish pyannote worker request: " + written.error());
  }

  const auto deadline = Clock::now() + deadlines_.reply;
  const auto fail = [&](std::string error) -> std::expected<DiarizationResult, std::string> {
    stop_pyannote_worker();
    return std::unexpected(std::move(error));
  };
  for (;;) {
    const ReceivedLine received = worker_->reader->receive_until(deadline);
    if (std::holds_alternative<StreamClosed>(received)) return fail("Pyannote diarization worker exited");
    if (const auto* failed = std::get_if<ReadFailed>(&received)) {
      return fail("Failed to read pyannote worker response: " + failed->error);
    }
    if (std::holds_alternative<ReceiveTimedOut>(received)) return fail("Pyannote diarization worker timed out");
    const std::string_view line = text::trim_white_space(std::get<LineReceived>(received).line);
    if (line.empty()) continue;
    auto response = parse_worker_response(line);
    if (!response) {
      kLog.debug("Ignoring non-response line from pyannote worker ({} chars): {}", line.size(), response.error());
      continue;
    }
    if (!response->ok) {
      return std::unexpected(response->error.value_or("Pyannote diarization worker returned an unknown error"));
    }
    return DiarizationResult{.elapsed_secs = response->elapsed_secs.value_or(0.0),
                             .device = response->device.value_or(device_),
                             .speaker_count = response->speaker_count.value_or(0),
                             .turns = std::move(response->turns).value_or(std::vector<engine::SpeakerTurn>{})};
  }
}

std::expected<DiarizationResult, std::string> PyannoteDiarizationEngine::run_one_shot_sidecar(
    const fs::path& wav) const {
  ChildCommand command;
  command.arguments = {python_path_.string(),
                       runner_script_.string(),
                       wav.string(),
                       "--num-speakers",
                       std::to_string(one_shot_speaker_count(speaker_count_hint_)),
                       "--device",
                       device_,
                       "--min-turn",
                       std::string(kMinTurnArgument),
                       "--json"};
  command.environment = sidecar_environment(runner_script_);
  command.input = ChildInput::Null;
  command.output = ChildOutput::Pipe;
  command.error_output = ChildOutput::Pipe;
  auto child = ChildProcess::spawn(command);
  if (!child) return std::unexpected("Failed to run pyannote diarization sidecar: " + child.error());
  OutputCollector output(child->take_output());
  OutputCollector errors(child->take_error_output());

  const auto abandon = [&](std::string error) -> std::expected<DiarizationResult, std::string> {
    child->kill();
    (void)child->wait();
    // The readers end when the pipes close; nobody waits for them.
    output.thread.detach();
    errors.thread.detach();
    return std::unexpected(std::move(error));
  };
  const auto deadline = Clock::now() + deadlines_.one_shot;
  ChildExit exit;
  for (;;) {
    auto status = child->try_wait();
    if (!status) return abandon("Failed to wait for pyannote diarization sidecar: " + status.error());
    if (*status) {
      exit = **status;
      break;
    }
    if (Clock::now() >= deadline) return abandon("Pyannote diarization sidecar timed out");
    std::this_thread::sleep_for(deadlines_.poll);
  }
  output.thread.join();
  errors.thread.join();
  const std::string stdout_text = utf8::sanitize(*output.text);
  const std::string stderr_text = utf8::sanitize(*errors.text);

  if (!exit.success()) return std::unexpected("Pyannote diarization failed: " + stderr_detail(stderr_text));
  const std::size_t open = stdout_text.find('{');
  if (open == std::string::npos) return std::unexpected(std::string("Pyannote runner produced no JSON on stdout"));
  const std::size_t close = stdout_text.rfind('}');
  if (close == std::string::npos || close < open) {
    return std::unexpected(std::string("Pyannote runner produced incomplete JSON on stdout"));
  }
  auto parsed = parse_one_shot_output(std::string_view(stdout_text).substr(open, close - open + 1));
  if (!parsed) return std::unexpected("Failed to parse pyannote output: " + parsed.error());
  if (const std::string_view diagnostics = text::trim_white_space(stderr_text); !diagnostics.empty()) {
    kLog.debug("Pyannote sidecar diagnostics: {}", diagnostics);
  }
  return parsed;
}

}  // namespace ferrowhistle::diarization
