#pragma once
// The one downloader of large assets (speech models, the speaker-label package): mirrors in
// order, three attempts per mirror with growing pauses, resume of a ".part" file by byte range,
// length and SHA-256 checks of the ".part" file before it replaces anything, and progress events
// for the pages. It blocks its thread for the whole download; callers decide whether a download
// is needed and create the destination folder.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/shell.h"
#include "services/models/download_context.h"
#include "services/models/download_failure.h"
#include "services/models/download_progress.h"
#include "services/models/download_sources.h"
#include "services/models/http_get.h"

namespace ferrowhistle::models {

using models::DownloadClock;
using models::DownloadContext;
using models::DownloadStep;

inline constexpr std::string_view kDownloadFailedMessage =
    "Download failed. Please check your internet connection and try again.";
inline constexpr unsigned kAttemptsPerMirror = 3;
// Smallest speech model file accepted.
inline constexpr std::uint64_t kSpeechModelMinBytes = 1'000'000;
// Largest file accepted when the configuration gives no exact size for it.
inline constexpr std::uint64_t kMaxUnsizedDownloadBytes = 4ull << 30;

struct DownloadRequest {
  std::string file_name;
  std::filesystem::path destination;
  // The only mirror when set (the speaker-label package); otherwise the catalog decides.
  std::optional<std::string> explicit_url;
  std::uint64_t min_size_bytes = 0;
  std::optional<DownloadStep> step;
};

// statvfs of the folder.
std::optional<std::uint64_t> free_disk_space(const std::filesystem::path& folder);

struct DownloadSettings {
  DownloadSources sources;
  HttpOptions http;
  std::function<DownloadClock::time_point()> now = [] { return DownloadClock::now(); };
  std::function<void(std::chrono::seconds)> sleep;  // the pause before a retry
  // Bytes free for an unprivileged writer in a folder; none when unknown (nothing is checked).
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> free_space = free_disk_space;
};

// The configuration in force, the real clock and a plain sleep of the thread.
DownloadSettings default_download_settings();

// The sentence for a download that needs `needed` more bytes (none when unknown) than the folder
// has free (`available`, when known).
std::string no_disk_space_sentence(std::string_view file_name, const std::filesystem::path& folder,
                                   std::optional<std::uint64_t> needed, std::optional<std::uint64_t> available);

// Downloads request.file_name to request.destination. Every asset needs a configured SHA-256
// digest; the destination is replaced only by a ".part" file of the right length and digest.
// A download is bounded: it needs the disk space for the file before it starts, stops as soon as
// a server announces or sends more than the configured size (kMaxUnsizedDownloadBytes without
// one) and ends attempts that are too slow or too long (HttpOptions); a download that ends on
// such a bound leaves no ".part" file. A download without the disk space it needs (found before
// it starts or when a write finds the disk full) ends at once, a NoDiskSpace failure with
// no_disk_space_sentence, and what was fetched stays for later; every other failure says
// kDownloadFailedMessage, the reasons going to the log.
std::expected<void, DownloadFailure> download_model_asset(platform::Shell& shell, const DownloadRequest& request,
                                                          const DownloadSettings& settings);
std::expected<void, DownloadFailure> download_model_asset(platform::Shell& shell, const DownloadRequest& request);

// One progress event with state "downloading" (remaining time added while measurable).
void report_download_progress(platform::Shell& shell, std::uint64_t downloaded_bytes,
                              std::optional<std::uint64_t> total_bytes, std::string status,
                              std::optional<DownloadStep> step, float progress,
                              DownloadClock::time_point now = DownloadClock::now());

// The completion of an attempt whose body is in the partial file.
struct FinishInput {
  std::string_view file_name;
  std::filesystem::path partial;
  std::filesystem::path destination;
  std::uint64_t downloaded_bytes = 0;
  std::uint64_t min_size_bytes = 0;
  std::optional<DownloadStep> step;
  std::string_view expected_sha256;
  std::string_view source_url;  // named in the checksum error
};
// ChecksumFailed and WrongSize end the mirror; NoDiskSpace ends the download; TooSlow is retried.
enum class FinishKind { Done, AttemptFailed, ChecksumFailed, WrongSize, TooSlow, NoDiskSpace };
struct FinishResult {
  FinishKind kind = FinishKind::Done;
  std::string error;
};
// Checks the minimum size and the digest of the partial file, then renames it over the
// destination. A file failing either check is deleted; the destination is left as it was.
FinishResult finish_partial_download(platform::Shell& shell, const FinishInput& input,
                                     const DownloadSettings& settings);

// A download task's body: runs the download with the thread's context set to `context` and
// removes the context afterwards. Reporting the outcome is the caller's business.
std::expected<void, DownloadFailure> run_download_task(platform::Shell& shell, DownloadContext context,
                                                       const DownloadRequest& request,
                                                       const DownloadSettings& settings);

// folder/file_name when it is there already (files get there only verified); otherwise downloads
// it as a catalog asset (no explicit URL) inside `context` and gives the verified path.
std::expected<std::filesystem::path, DownloadFailure> download_if_missing(
    platform::Shell& shell, std::string_view file_name, const std::filesystem::path& folder, DownloadContext context,
    std::uint64_t min_size_bytes, const DownloadSettings& settings);

}  // namespace ferrowhistle::models
