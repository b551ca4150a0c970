/*
 * Builds the status lines of a download, from connecting to completion. They are plain text, yet
 * with_eta_suffix looks for a leading "Downloading", so a new wording in downloading_status could
 * lose the remaining time.
 */
#include "services/models/download_status.h"

#include <fmt/format.h>

#include "util/number_text.h"

namespace ferrowhistle::models {
namespace {

constexpr std::string_view kSpeakerLabelPackageMark = "pyannote-sidecar";

std::string size(std::uint64_t bytes) { return text::byte_size_text(bytes); }

}  // namespace

// Looks for the mark anywhere in the name, so "pyannote-sidecar-v2.tgz" matches and another
// version number would too. Names without the mark count as speech packages.
std::string_view download_kind_label(std::string_view file_name) {
  return file_name.find(kSpeakerLabelPackageMark) != std::string_view::npos ? "speaker labeling package"
                                                                            : "local speech package";
}

std::string connecting_status(std::string_view kind_label) {
  return fmt::format("Connecting to {} download...", kind_label);
}

std::string resuming_status(std::string_view kind_label, std::uint64_t saved_bytes) {
  return fmt::format("Resuming {} download... ({} already downloaded)", kind_label, size(saved_bytes));
}

std::string downloading_status(std::string_view kind_label, std::uint64_t downloaded, std::uint64_t total,
                               float progress) {
  // Truncating keeps 99.9 at 99%, so 100% appears only once the fraction reaches 1. The fraction
  // must not be the -1 of an unknown amount, because converting -100.0 to an unsigned type is
  // undefined.
  const auto percent = static_cast<std::uint32_t>(progress * 100.0f);
  return fmt::format("Downloading {}... {} / {} ({}%)", kind_label, size(downloaded), size(total), percent);
}

std::string downloading_status(std::string_view kind_label, std::uint64_t downloaded) {
  return fmt::format("Downloading {}... {}", kind_label, size(downloaded));
}

// The counts are printed as given: a next attempt of 2 out of 5 reads "attempt 2/5".
std::string paused_status(std::uint64_t pause_secs, std::uint64_t saved_bytes, unsigned next_attempt,
                          unsigned attempts) {
  return fmt::format("Download paused. Reconnecting in {}s... ({} saved, attempt {}/{})", pause_secs, size(saved_bytes),
                     next_attempt, attempts);
}

std::string retry_connecting_status(std::string_view kind_label, std::uint64_t pause_secs, unsigned next_attempt,
                                    unsigned attempts) {
  return fmt::format("Connecting to {} download... Retrying in {}s... (attempt {}/{})", kind_label, pause_secs,
                     next_attempt, attempts);
}

std::string_view complete_status(std::string_view file_name) {
  // Uses the same mark as download_kind_label, so both wordings agree on which asset a file is.
  return file_name.find(kSpeakerLabelPackageMark) != std::string_view::npos
             ? "Download complete. Installing speaker labeling package..."
             : "Download complete. Loading local speech engine...";
}

}  // namespace ferrowhistle::models
