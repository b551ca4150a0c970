#pragma once
// What the running download of this thread is (for the progress events), and the remaining-time
// estimate that rests on it. A download task sets the context on its own thread before it runs
// the downloader and removes it afterwards; other threads have none.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace ferrowhistle::models {

using DownloadClock = std::chrono::steady_clock;

struct EtaBaseline {
  DownloadClock::time_point at;
  std::uint64_t downloaded_bytes = 0;
};

struct DownloadContext {
  std::string label;  // "speech engine", "speaker labels"
  std::string kind;   // "speech-engine", "speaker-labels"
  bool background = false;
  std::optional<EtaBaseline> eta_baseline;
};

// A copy of the calling thread's context, or none.
std::optional<DownloadContext> current_download_context();
void set_download_context(DownloadContext context);
void clear_download_context();

// Sets the thread's context for one scope and removes it at the end.
class ScopedDownloadContext {
 public:
  explicit ScopedDownloadContext(DownloadContext context) { set_download_context(std::move(context)); }
  ~ScopedDownloadContext() { clear_download_context(); }
  ScopedDownloadContext(const ScopedDownloadContext&) = delete;
  ScopedDownloadContext& operator=(const ScopedDownloadContext&) = delete;
};

// Seconds left, from the average rate since the thread's first estimate of this download (or since
// the download last restarted from 0). None without a context or a total, on the first call, when
// nothing was gained, and during the first 2 s.
std::optional<std::uint64_t> estimate_download_eta(std::uint64_t downloaded_bytes,
                                                   std::optional<std::uint64_t> total_bytes,
                                                   DownloadClock::time_point now = DownloadClock::now());

}  // namespace ferrowhistle::models
