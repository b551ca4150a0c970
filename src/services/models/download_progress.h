#pragma once
// The one event through which every asset download and its preparation reach the pages,
// "model-download-progress": its payload, and the three ways to send it.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/page_event.h"
#include "platform/shell.h"
#include "services/models/download_context.h"
#include "services/models/download_failure.h"

namespace ferrowhistle::models {

// What the pages show for a failed download; the detailed reason only goes to the log.
inline constexpr std::string_view kDownloadDidNotFinish =
    "The download did not finish. Check the internet connection and try again.";

struct DownloadStep {
  std::uint32_t current = 0;
  std::uint32_t total = 0;
};

// Members in the order they are written; empty optionals other than total_bytes are left out.
struct ModelDownloadProgress {
  float progress = 0.0f;  // 0..1, or -1 while the amount is unknown
  std::uint64_t downloaded_bytes = 0;
  std::optional<std::uint64_t> total_bytes;  // written as null when unknown
  std::string status;
  std::optional<DownloadStep> step;
  std::optional<std::string> kind;
  std::optional<std::string> label;
  bool background = false;
  std::optional<std::uint64_t> eta_secs;
  std::optional<std::string> state;  // "downloading", "verifying", "done", "failed"
  std::optional<std::string> error;
};

nlohmann::ordered_json to_json(const ModelDownloadProgress& payload);

inline constexpr pages::Type kDownloadTotalBytes = pages::types::nullable(pages::types::integer);
inline constexpr std::string_view kDownloadStates[] = {"downloading", "verifying", "done", "failed"};
inline constexpr pages::Field kModelDownloadProgressFields[] = {
    {"progress", pages::types::number},
    {"downloaded_bytes", pages::types::integer},
    {"total_bytes", kDownloadTotalBytes},
    {"status", pages::types::text},
    {"step_current", pages::types::integer, true},
    {"step_total", pages::types::integer, true},
    {"kind", pages::types::text, true},
    {"label", pages::types::text, true},
    {"background", pages::types::flag},
    {"eta_secs", pages::types::integer, true},
    {"state", pages::types::one_of(kDownloadStates), true},
    {"error", pages::types::text, true},
};
// A download's or the engine's model loading's progress; kind, label and state only while a
// download is under way.
inline constexpr pages::Event<ModelDownloadProgress> kModelDownloadProgressEvent{
    "model-download-progress", pages::types::record("ModelDownloadProgress", kModelDownloadProgressFields)};

// Emits the payload to every window; the error is what the shell reported.
std::expected<void, std::string> emit_model_download_progress(platform::Shell& shell,
                                                              const ModelDownloadProgress& payload);

// The status with ", less than a minute left" or ", about N min left" appended when it begins
// with "Downloading"; other statuses are returned unchanged.
std::string with_eta_suffix(std::string status, std::uint64_t eta_secs);

// Builds a payload from the arguments and the calling thread's download context (kind, label,
// background and state come from a context only), adds the remaining-time estimate while a
// measurable download is under way, and emits it. Delivery failures are dropped.
void emit_download_progress(platform::Shell& shell, std::uint64_t downloaded_bytes,
                            std::optional<std::uint64_t> total_bytes, std::string status,
                            std::optional<DownloadStep> step, std::string_view state, float progress,
                            DownloadClock::time_point now = DownloadClock::now());

// The final event of a download: "done" on success; "failed" otherwise, with the failure's own
// sentence when the disk is full (the file, the space it needs and the folder) and the fixed page
// text for everything else (the sentence is then only logged).
void report_download_outcome(platform::Shell& shell, std::string_view kind, std::string_view label, bool background,
                             const std::expected<void, DownloadFailure>& result);

}  // namespace ferrowhistle::models
