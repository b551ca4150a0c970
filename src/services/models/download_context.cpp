/*
 * Keeps one optional download description for each thread and derives a remaining time from it.
 * The first estimate only records a baseline inside the context; later ones use the bytes gained
 * and the time passed since then.
 */
#include "services/models/download_context.h"

#include <algorithm>
#include <cmath>

namespace ferrowhistle::models {
namespace {

thread_local std::optional<DownloadContext> t_context;

constexpr double kMinimumElapsedSeconds = 2.0;

}  // namespace

std::optional<DownloadContext> current_download_context() { return t_context; }

void set_download_context(DownloadContext context) { t_context = std::move(context); }

void clear_download_context() { t_context.reset(); }

std::optional<std::uint64_t> estimate_download_eta(std::uint64_t downloaded_bytes,
                                                   std::optional<std::uint64_t> total_bytes,
                                                   DownloadClock::time_point now) {
  if (!t_context || !total_bytes) return std::nullopt;
  auto& baseline = t_context->eta_baseline;
  // A count below the baseline means the transfer began again; without the reset, the unsigned
  // subtraction below would wrap.
  if (!baseline || downloaded_bytes < baseline->downloaded_bytes) {
    baseline = EtaBaseline{now, downloaded_bytes};
    return std::nullopt;
  }
  const double elapsed = std::max(0.0, std::chrono::duration<double>(now - baseline->at).count());
  const std::uint64_t gained = downloaded_bytes - baseline->downloaded_bytes;
  if (gained == 0 || elapsed < kMinimumElapsedSeconds) return std::nullopt;
  // The check above keeps the rate above 0. Gaining 10 MB in 4 s gives 2.5 MB/s, so 24 MB
  // remaining is 9.6 s, returned as 10.
  const double rate = static_cast<double>(gained) / elapsed;
  const std::uint64_t remaining = *total_bytes > downloaded_bytes ? *total_bytes - downloaded_bytes : 0;
  return static_cast<std::uint64_t>(std::ceil(static_cast<double>(remaining) / rate));
}

}  // namespace ferrowhistle::models
