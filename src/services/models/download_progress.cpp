/*
 * Turns the progress and the outcome of a download into one JSON event for the pages. Both senders
 * fill a payload and pass it to emit_model_download_progress, which returns an error text that
 * they ignore. emit_download_progress depends on the calling thread's context, so it has to run on
 * the thread that set it. report_download_outcome gets the same facts as arguments and needs no
 * context.
 */
#include "services/models/download_progress.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <exception>

#include "core/log.h"

namespace ferrowhistle::models {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::download_progress"};
// The highest number of seconds still worded as less than a minute; 60 already reads "about 1 min
// left".
constexpr std::uint64_t kLessThanAMinute = 59;

// The double whose shortest text equals the float's shortest text, so that 0.1f is written "0.1"
// and not the widened "0.10000000149011612".
double widen_shortest(float value) {
  if (!std::isfinite(value)) return static_cast<double>(value);
  char buffer[32];
  // The shortest text of a finite float fits well within 32 characters. Reading it back as a
  // double gives the double nearest to that text, which is then written in the same short form.
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  double widened = static_cast<double>(value);
  std::from_chars(buffer, written.ptr, widened);
  return widened;
}

}  // namespace

nlohmann::ordered_json to_json(const ModelDownloadProgress& payload) {
  // ordered_json keeps the order of insertion, so the assignments below fix the order of the
  // written members.
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["progress"] = widen_shortest(payload.progress);
  out["downloaded_bytes"] = payload.downloaded_bytes;
  out["total_bytes"] = payload.total_bytes ? nlohmann::ordered_json(*payload.total_bytes) : nullptr;
  out["status"] = payload.status;
  if (payload.step) {
    out["step_current"] = payload.step->current;
    out["step_total"] = payload.step->total;
  }
  if (payload.kind) out["kind"] = *payload.kind;
  if (payload.label) out["label"] = *payload.label;
  out["background"] = payload.background;
  if (payload.eta_secs) out["eta_secs"] = *payload.eta_secs;
  if (payload.state) out["state"] = *payload.state;
  if (payload.error) out["error"] = *payload.error;
  return out;
}

std::expected<void, std::string> emit_model_download_progress(platform::Shell& shell,
                                                              const ModelDownloadProgress& payload) {
  // Whatever is thrown as a std::exception while sending ends here as an error text, so it does
  // not unwind into the download that reports progress.
  try {
    shell.emit_all(kModelDownloadProgressEvent, payload);
    return {};
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

std::string with_eta_suffix(std::string status, std::uint64_t eta_secs) {
  // The test is for the whole word: "Download paused" and "Download complete" share only its
  // beginning and stay unchanged.
  if (!status.starts_with("Downloading")) return status;
  if (eta_secs <= kLessThanAMinute) {
    status += ", less than a minute left";
  } else {
    // Rounds up to whole minutes: 60 s gives 1, 61 s gives 2, and 150 s gives (150 + 59) / 60 = 3.
    status += fmt::format(", about {} min left", (eta_secs + 59) / 60);
  }
  return status;
}

void emit_download_progress(platform::Shell& shell, std::uint64_t downloaded_bytes,
                            std::optional<std::uint64_t> total_bytes, std::string status,
                            std::optional<DownloadStep> step, std::string_view state, float progress,
                            DownloadClock::time_point now) {
  std::optional<std::uint64_t> eta;
  // An unknown amount (-1), a finished download (1) and one without bytes never reach the
  // estimate, so they neither set nor move its baseline.
  if (downloaded_bytes > 0 && progress >= 0.0f && progress < 1.0f) {
    eta = estimate_download_eta(downloaded_bytes, total_bytes, now);
  }
  // Read after the estimate, which may have moved the baseline; only kind, label and background
  // are taken from it.
  const std::optional<DownloadContext> context = current_download_context();

  ModelDownloadProgress payload;
  payload.progress = progress;
  payload.downloaded_bytes = downloaded_bytes;
  payload.total_bytes = total_bytes;
  payload.status = eta ? with_eta_suffix(std::move(status), *eta) : std::move(status);
  payload.step = step;
  payload.eta_secs = eta;
  if (context) {
    payload.kind = context->kind;
    payload.label = context->label;
    payload.background = context->background;
    payload.state = std::string(state);
  }
  (void)emit_model_download_progress(shell, payload);
}

void report_download_outcome(platform::Shell& shell, std::string_view kind, std::string_view label, bool background,
                             const std::expected<void, DownloadFailure>& result) {
  ModelDownloadProgress payload;
  // An outcome carries no byte counts. The total stays unset and is written as null, so a reader
  // has to go by progress and state.
  payload.downloaded_bytes = 0;
  payload.kind = std::string(kind);
  payload.label = std::string(label);
  payload.background = background;
  if (result) {
    payload.progress = 1.0f;
    payload.status = fmt::format("{} ready", label);
    payload.state = "done";
  } else {
    kLog.warn("Download of the {} failed: {}", label, result.error().sentence);
    payload.progress = -1.0f;
    payload.status = fmt::format("Could not download the {}", label);
    payload.state = "failed";
    payload.error = result.error().kind == DownloadFailureKind::NoDiskSpace ? result.error().sentence
                                                                            : std::string(kDownloadDidNotFinish);
  }
  (void)emit_model_download_progress(shell, payload);
}

}  // namespace ferrowhistle::models
