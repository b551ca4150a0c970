/*
 * Builds the progress events of a transcription and sends them to the windows. The engine's
 * reporters map its fraction onto a part of the bar and go through the same emit function as the
 * fixed finalizing message.
 */
#include "services/dictation/transcription_progress.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/shell.h"

namespace ferrowhistle::dictation {
namespace {

// The float widened through its shortest decimal, so that 0.15F is written as 0.15 and not as the
// double nearest the float.
nlohmann::ordered_json shortest_float(float value) {
  // JSON has no NaN or infinity, so these become null.
  if (!std::isfinite(value)) return nullptr;
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return static_cast<double>(value);
  // to_chars writes no terminating zero, so the digits are copied into a string before strtod
  // reads them.
  return std::strtod(std::string(buffer, end).c_str(), nullptr);
}

// The reporter keeps a reference to the shell, which must outlive it. With a floor of 0.15, a
// fraction of 0.5 is sent as 0.5 and a finished pass as 0.85, leaving the rest of the bar for
// later stages.
engine::ProgressReporter scaled_reporter(platform::Shell& shell, float floor) {
  return [&shell, floor](float fraction, std::optional<std::string_view> status) {
    std::optional<std::string> text;
    if (status) text.emplace(*status);
    emit_transcription_progress(shell, {floor + 0.7F * fraction, std::move(text)});
  };
}

}  // namespace

nlohmann::ordered_json to_json(const TranscriptionProgress& progress) {
  nlohmann::ordered_json json;
  json["progress"] = shortest_float(progress.progress);
  json["partial_text"] = progress.partial_text ? nlohmann::ordered_json(*progress.partial_text) : nullptr;
  return json;
}

void emit_transcription_progress(platform::Shell& shell, const TranscriptionProgress& progress) {
  shell.emit_all(kTranscriptionProgressEvent, progress);
}

void emit_finalizing_progress(platform::Shell& shell) {
  emit_transcription_progress(shell, {0.1F, std::string(kFinalizingText)});
}

engine::ProgressReporter full_pass_progress_reporter(platform::Shell& shell) { return scaled_reporter(shell, 0.15F); }

engine::ProgressReporter finalizer_progress_reporter(platform::Shell& shell) { return scaled_reporter(shell, 0.1F); }

}  // namespace ferrowhistle::dictation
