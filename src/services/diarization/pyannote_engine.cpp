/*
 * Finds speaker turns by handing the audio to a Python child process as a temporary WAV file. The
 * first request starts a worker that stays in worker_ for later ones and is asked and answered in
 * lines of text; if it fails without a cancel, the script is run once for this file instead. Waits
 * for an answer have a deadline and poll for a cancel. The const methods change worker_ without a
 * lock of their own, so two detections must not run on one engine at the same time.
 */
#include "services/diarization/pyannote_engine.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <variant>

#include "core/log.h"
#include "platform/child_process.h"
#include "platform/timed_line_reader.h"
#include "services/diarization/speaker_turns.h"
#include "services/diarization/temp_wav.h"
#include "services/engine/cancel_state.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::diarization {
namespace fs = std::filesystem;
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::pyannote_diarization_engine"};
constexpr double kSampleRate = 16000.0;
// Given to the worker and to the one-shot run alike, so that both work with the same setting.
constexpr std::string_view kMinTurnArgument = "0.30";
// Only its last line is reported and the rest logged; a flood of diagnostics keeps this much.
constexpr std::size_t kKeptErrorOutputBytes = 64 * 1024;
// The children do not inherit the program's environment, so they need a search path of their own.
constexpr std::string_view kSearchPath = "/usr/local/bin:/usr/bin:/bin";
// What the runner and the libraries under it read from the environment, passed on when set.
constexpr std::array<const char*, 8> kPassedVariables = {
    "HOME", "LANG", "LC_ALL", "TMPDIR", "OMP_WAIT_POLICY", "HF_TOKEN", "HUGGINGFACE_HUB_TOKEN", "PYANNOTE_AUTH_TOKEN"};

using platform::BoundedOutput;
using platform::ChildCommand;
using platform::ChildExit;
using platform::ChildInput;
using platform::ChildOutput;
using platform::ChildProcess;
using platform::ignore_broken_pipe_signal;
using platform::LineReceived;
using platform::read_tail_and_close;
using platform::read_up_to_and_close;
using platform::ReadFailed;
using platform::ReceivedLine;
using platform::ReceiveTimedOut;
using platform::stderr_detail;
using platform::StreamClosed;
using platform::TimedLineReader;
using Clock = TimedLineReader::Clock;

const std::string kCancelled(engine::kImportCancelledText);
constexpr std::string_view kTooMuchOutput = "Pyannote runner produced more output than an answer can hold";

// The next line before the deadline, or nothing once the cancel check says so (asked at least
// once per poll).
std::optional<ReceivedLine> receive_unless_cancelled(TimedLineReader& reader, Clock::time_point deadline,
                                                     std::chrono::milliseconds poll,
                                                     const std::function<bool()>& cancelled) {
  // Waits in slices so that the cancel check is asked between them. With a poll of 100 ms and a
  // deadline 250 ms away, the slices end after about 100, 200 and 250 ms; only the time-out of the
  // last one, which is the deadline itself, is passed on.
  for (;;) {
    if (cancelled && cancelled()) return std::nullopt;
    const Clock::time_point slice = std::min(deadline, Clock::now() + poll);
    ReceivedLine received = reader.receive_until(slice);
    if (!std::holds_alternative<ReceiveTimedOut>(received) || slice >= deadline) return received;
  }
}

// Reads a pipe on its own thread: the output up to its bound (past it the pipe is closed and
// overflowed set), or the tail of the error output. The text stays reachable after the thread is
// left to end by itself.
struct OutputCollector {
  struct Shared {
    BoundedOutput output;
    // Atomic because the waiting loop reads it while the thread still runs; output is a plain
    // value and may be read only after the join.
    std::atomic<bool> overflowed{false};
  };
  // Must stay declared before thread: members are initialised in this order, and the thread copies
  // this pointer. That copy keeps the buffers alive when the thread is detached and outlives the
  // collector.
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::thread thread;

  OutputCollector(int descriptor, std::size_t limit)
      : thread([descriptor, limit, shared = shared] {
          shared->output = read_up_to_and_close(descriptor, limit);
          shared->overflowed = shared->output.overflowed;
        }) {}
  explicit OutputCollector(int descriptor)
      : thread([descriptor, shared = shared] {
          // Error output is cut to its tail instead of refused, so it never sets overflowed.
          shared->output.text = read_tail_and_close(descriptor, kKeptErrorOutputBytes);
        }) {}
  bool overflowed() const { return shared->overflowed.load(); }
  const std::string& text() const { return shared->output.text; }
};

}  // namespace

struct PyannoteDiarizationEngine::Worker {
  ChildProcess child;
  std::unique_ptr<TimedLineReader> reader;
};

// Long audio gets more time, short audio at least the floor. 9,600,000 samples are 600 s; at 0.5 s
// of waiting per second of audio that makes 300,000 ms, which replaces a floor of 120 s.
std::chrono::milliseconds scaled_deadline(std::chrono::milliseconds floor, double wait_per_audio_second,
                                          std::size_t sample_count) {
  const double scaled_ms = static_cast<double>(sample_count) / kSampleRate * wait_per_audio_second * 1000.0;
  // Written as a negated comparison so that a result that is not a number also gives the floor.
  if (!(scaled_ms > static_cast<double>(floor.count()))) return floor;
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(scaled_ms));
}

// Goes up two levels: /data/side/scripts/run.py gives /data/side.
fs::path sidecar_working_folder(const fs::path& runner_script) { return runner_script.parent_path().parent_path(); }

// Starts from an empty map, and the spawns switch inheritance off, so a variable the runner needs
// must be set or listed here to reach it.
std::map<std::string, std::string> sidecar_environment(const fs::path& runner_script) {
  std::map<std::string, std::string> environment;
  environment["PATH"] = kSearchPath;
  for (const char* name : kPassedVariables) {
    // An unset variable is left out, not passed on as empty, since a program can tell the two
    // apart.
    if (const char* value = std::getenv(name)) environment[name] = value;
  }
  const fs::path cache = sidecar_working_folder(runner_script) / "cache" / "huggingface";
  std::error_code error;
  // With a model cache beside the scripts, the Hugging Face libraries are pointed at it and told
  // to stay off the network. Without one, neither variable is set and the libraries use their
  // defaults.
  if (fs::is_directory(cache, error)) {
    environment["HF_HOME"] = cache.string();
    environment["HF_HUB_OFFLINE"] = "1";
  }
  // Keeps packages in the user's own Python folder from being loaded in place of those of the
  // runtime.
  environment["PYTHONNOUSERSITE"] = "1";
  return environment;
}

// The preset cancel check asks about the calling thread, so a cancelled import is noticed only if
// detection runs on a thread that carries the import's mark.
PyannoteDiarizationEngine::PyannoteDiarizationEngine(fs::path python_path, fs::path runner_script, std::string device)
    : python_path_(std::move(python_path)),
      runner_script_(std::move(runner_script)),
      device_(std::move(device)),
      cancel_check_(engine::file_import_cancelled_on_this_thread) {
  // Writing to a worker that has exited would otherwise raise a signal that by default ends the
  // whole program; ignored, it shows up as a failed write.
  ignore_broken_pipe_signal();
}

PyannoteDiarizationEngine::~PyannoteDiarizationEngine() { stop_pyannote_worker(); }

// Emptying worker_ first makes a second call harmless. The kill comes before the wait, which could
// otherwise block on a running child, and the reader goes last, once the process that feeds it has
// ended.
void PyannoteDiarizationEngine::stop_pyannote_worker() const {
  std::unique_ptr<Worker> worker = std::move(worker_);
  if (!worker) return;
  worker->child.kill();
  worker->child.close_input();
  (void)worker->child.wait();
  worker->reader.reset();
}

// This engine only finds turns, so it answers the recognition calls of the engine interface with
// fixed errors and starts no process for them.
engine::EngineResult<std::string> PyannoteDiarizationEngine::transcribe(engine::Samples) const {
  return std::unexpected(std::string(kDoesNotTranscribe));
}
engine::EngineResult<std::string> PyannoteDiarizationEngine::transcribe_with_context(
    engine::Samples, std::optional<std::string_view>) const {
  return std::unexpected(std::string(kDoesNotTranscribe));
}
engine::EngineResult<std::vector<engine::TimedSegment>> PyannoteDiarizationEngine::transcribe_timestamped(
    engine::Samples) const {
  return std::unexpected(std::string(kNoTimestamps));
}
engine::EngineResult<std::string> PyannoteDiarizationEngine::transcribe_with_progress(
    engine::Samples, const engine::ProgressReporter&) const {
  return std::unexpected(std::string(kDoesNotTranscribe));
}

engine::EngineResult<std::vector<engine::SpeakerTurn>> PyannoteDiarizationEngine::detect_speaker_turns(
    engine::Samples samples) const {
  // Without audio there are no turns, and neither a file nor a process is needed to say so.
  if (samples.empty()) return std::vector<engine::SpeakerTurn>{};
  const SpeakerCountArgs args = speaker_count_args(speaker_count_hint_);
  kLog.info("Starting Pyannote speaker diarization of {} samples ({:.1f}s) with {}, speakers {}", samples.size(),
            static_cast<double>(samples.size()) / kSampleRate, device_, debug_text(args));

  const auto wav = write_temp_wav(samples, temp_folder_.value_or(temp_wav_folder()));
  if (!wav) return std::unexpected(wav.error());

  auto result =
      query_pyannote_worker(*wav, scaled_deadline(deadlines_.reply, deadlines_.wait_per_audio_second, samples.size()));
  // Any failure of the worker leads here, an error it reported itself included. The one-shot run
  // has a deadline of its own, so one call can last for the worker's start, its reply time and the
  // one-shot time together. A cancel skips the second try.
  if (!result && !cancel_requested()) {
    kLog.warn("Persistent pyannote diarization worker failed; retrying one-shot sidecar: {}", result.error());
    stop_pyannote_worker();
    result = run_one_shot_sidecar(
        *wav, scaled_deadline(deadlines_.one_shot, deadlines_.wait_per_audio_second, samples.size()));
  }
  // Both tries are over here, and removing the file before the result is looked at covers success,
  // failure and cancel alike.
  remove_temp_wav(*wav);
  // Only a failed detection is turned into a cancel: turns that arrived before it was noticed are
  // still returned. The worker is stopped because it may still be busy with this file.
  if (!result && cancel_requested()) {
    stop_pyannote_worker();
    kLog.info("Pyannote speaker diarization stopped: the import was cancelled");
    return std::unexpected(std::string(engine::kImportCancelledText));
  }
  if (!result) return std::unexpected(result.error());

  std::vector<engine::SpeakerTurn> turns = normalize_speaker_turns(std::move(result->turns));
  kLog.info("Pyannote speaker diarization complete: {} turns, {} speakers, {:.1f}s sidecar time on {}", turns.size(),
            result->speaker_count, result->elapsed_secs, result->device);
  return turns;
}

// Sets worker_ only on success. Every failure after the reader is made goes through give_up, which
// ends the child and leaves worker_ empty.
std::expected<void, std::string> PyannoteDiarizationEngine::start_worker() const {
  ChildCommand command;
  command.arguments = {python_path_.string(),
                       server_runner_script_.value_or(runner_script_).string(),
                       "--server",
                       "--device",
                       device_,
                       "--min-turn",
                       std::string(kMinTurnArgument)};
  // Environment and working folder follow runner_script_ even when a separate server script is
  // set.
  command.environment = sidecar_environment(runner_script_);
  command.inherit_environment = false;
  command.working_folder = sidecar_working_folder(runner_script_);
  command.input = ChildInput::Pipe;
  command.output = ChildOutput::Pipe;
  // Nobody reads the worker's error output, and an unread pipe would fill up in time and block it.
  command.error_output = ChildOutput::Null;
  auto child = ChildProcess::spawn(command);
  if (!child) return std::unexpected("Failed to start pyannote diarization worker: " + child.error());
  const int output = child->take_output();
  if (output < 0) return std::unexpected(std::string("Failed to capture pyannote diarization worker stdout"));

  auto worker = std::make_unique<Worker>(Worker{std::move(*child), nullptr});
  worker->reader =
      std::make_unique<TimedLineReader>(output, "pyannote-stdout", kMaxWorkerLineBytes, kMaxWorkerLineBytes);
  // One deadline covers the whole start, so a worker that keeps printing other lines cannot extend
  // it.
  const auto deadline = Clock::now() + deadlines_.startup;
  // The child is still held by the local worker here, where stop_pyannote_worker would not find
  // it.
  const auto give_up = [&](std::string error) -> std::expected<void, std::string> {
    worker->child.kill();
    worker->child.close_input();
    (void)worker->child.wait();
    return std::unexpected(std::move(error));
  };
  for (;;) {
    const auto next = receive_unless_cancelled(*worker->reader, deadline, deadlines_.poll, cancel_check_);
    if (!next) return give_up(kCancelled);
    const ReceivedLine& received = *next;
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
    // Other output, such as notices printed while loading, is skipped; only its length is logged.
    if (!signal || !signal->ready) {
      kLog.debug("Ignoring pyannote worker startup line ({} chars)", line.size());
      continue;
    }
    kLog.info("Pyannote diarization worker ready on {}", signal->device.value_or(device_));
    // Stored only after the ready signal, so a filled worker_ means a worker that has finished
    // starting.
    worker_ = std::move(worker);
    return {};
  }
}

// Sends one request line and waits for one answer. A failed write returns without stopping the
// worker; detect_speaker_turns does that for every failure.
std::expected<DiarizationResult, std::string> PyannoteDiarizationEngine::query_pyannote_worker(
    const fs::path& wav, std::chrono::milliseconds wait) const {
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

  const auto deadline = Clock::now() + wait;
  // The worker has to go when the wait breaks off: a late answer to this request would otherwise
  // be read as the answer to the next one.
  const auto fail = [&](std::string error) -> std::expected<DiarizationResult, std::string> {
    stop_pyannote_worker();
    return std::unexpected(std::move(error));
  };
  for (;;) {
    const auto next = receive_unless_cancelled(*worker_->reader, deadline, deadlines_.poll, cancel_check_);
    if (!next) return fail(kCancelled);
    const ReceivedLine& received = *next;
    if (std::holds_alternative<StreamClosed>(received)) return fail("Pyannote diarization worker exited");
    if (const auto* failed = std::get_if<ReadFailed>(&received)) {
      return fail("Failed to read pyannote worker response: " + failed->error);
    }
    if (std::holds_alternative<ReceiveTimedOut>(received)) return fail("Pyannote diarization worker timed out");
    const std::string_view line = text::trim_white_space(std::get<LineReceived>(received).line);
    if (line.empty()) continue;
    auto response = parse_worker_response(line);
    // Stray lines are skipped, but the deadline set before the loop keeps running.
    if (!response) {
      kLog.debug("Ignoring non-response line from pyannote worker ({} chars): {}", line.size(), response.error());
      continue;
    }
    // The answer has been read, so none is left over to confuse a later request, and the worker
    // need not be stopped at this point.
    if (!response->ok) {
      return std::unexpected(response->error.value_or("Pyannote diarization worker returned an unknown error"));
    }
    // Only ok is required of an answer. Left-out fields become 0 seconds, the configured device, 0
    // speakers and no turns, so an answer without turns is a success with an empty list.
    return DiarizationResult{.elapsed_secs = response->elapsed_secs.value_or(0.0),
                             .device = response->device.value_or(device_),
                             .speaker_count = response->speaker_count.value_or(0),
                             .turns = std::move(response->turns).value_or(std::vector<engine::SpeakerTurn>{})};
  }
}

std::expected<DiarizationResult, std::string> PyannoteDiarizationEngine::run_one_shot_sidecar(
    const fs::path& wav, std::chrono::milliseconds wait) const {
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
  command.inherit_environment = false;
  command.working_folder = sidecar_working_folder(runner_script_);
  // The one-shot run gets its input as arguments, so reading standard input just meets its end.
  command.input = ChildInput::Null;
  command.output = ChildOutput::Pipe;
  // Captured here, unlike for the worker, because the failure message quotes it.
  command.error_output = ChildOutput::Pipe;
  auto child = ChildProcess::spawn(command);
  if (!child) return std::unexpected("Failed to run pyannote diarization sidecar: " + child.error());
  // Each pipe has its own reading thread from the start; a full pipe would block the child while
  // the loop below waits for it to exit.
  OutputCollector output(child->take_output(), kMaxOneShotOutputBytes);
  OutputCollector errors(child->take_error_output());

  // The threads must be detached before returning, because destroying a joinable std::thread ends
  // the program. Joining could hang if a process started by the child still holds a pipe open.
  const auto abandon = [&](std::string error) -> std::expected<DiarizationResult, std::string> {
    child->kill();
    (void)child->wait();
    // The readers end when the pipes close; nobody waits for them.
    output.thread.detach();
    errors.thread.detach();
    return std::unexpected(std::move(error));
  };
  const auto deadline = Clock::now() + wait;
  ChildExit exit;
  for (;;) {
    auto status = child->try_wait();
    if (!status) return abandon("Failed to wait for pyannote diarization sidecar: " + status.error());
    // The exit is looked at before cancel and deadline, so a run that has just finished still
    // counts.
    if (*status) {
      exit = **status;
      break;
    }
    if (cancel_requested()) return abandon(kCancelled);
    if (output.overflowed()) return abandon(std::string(kTooMuchOutput));
    if (Clock::now() >= deadline) return abandon("Pyannote diarization sidecar timed out");
    std::this_thread::sleep_for(deadlines_.poll);
  }
  // The text may be read only after these joins; the child's exit alone does not mean that the
  // threads have taken in the last bytes.
  output.thread.join();
  errors.thread.join();
  // Asked again because the child can overflow and exit between two polls. It comes before the
  // exit status, since closing the pipe may itself have made the child fail and this error names
  // the cause.
  if (output.overflowed()) return std::unexpected(std::string(kTooMuchOutput));
  const std::string stdout_text = utf8::sanitize(output.text());
  const std::string stderr_text = utf8::sanitize(errors.text());

  if (!exit.success()) return std::unexpected("Pyannote diarization failed: " + stderr_detail(stderr_text));
  // Cuts out the text from the first { to the last }, so notices around the answer do no harm: in
  // note {"turns":[]} done the braces are at 5 and 16, and 12 characters are parsed.
  const std::size_t open = stdout_text.find('{');
  if (open == std::string::npos) return std::unexpected(std::string("Pyannote runner produced no JSON on stdout"));
  const std::size_t close = stdout_text.rfind('}');
  // A } that stands only before the first {, as in "} {", does not close it and counts as
  // incomplete.
  if (close == std::string::npos || close < open) {
    return std::unexpected(std::string("Pyannote runner produced incomplete JSON on stdout"));
  }
  auto parsed = parse_one_shot_output(std::string_view(stdout_text).substr(open, close - open + 1));
  if (!parsed) return std::unexpected("Failed to parse pyannote output: " + parsed.error());
  // The run has succeeded, so its error output is only logged and does not change the result.
  if (const std::string_view diagnostics = text::trim_white_space(stderr_text); !diagnostics.empty()) {
    kLog.debug("Pyannote sidecar diagnostics: {}", diagnostics);
  }
  return parsed;
}

}  // namespace ferrowhistle::diarization
