#pragma once
// The status lines a download shows the pages, sizes written as every view writes them ("1.5 GB",
// util/number_text.h).
#include <cstdint>
#include <string>
#include <string_view>

namespace ferrowhistle::models {

// "speaker labeling package" for the speaker-label archive, else "local speech package".
std::string_view download_kind_label(std::string_view file_name);

std::string connecting_status(std::string_view kind_label);
std::string resuming_status(std::string_view kind_label, std::uint64_t saved_bytes);
// With a known total; percent is the progress fraction times 100, truncated.
std::string downloading_status(std::string_view kind_label, std::uint64_t downloaded, std::uint64_t total,
                               float progress);
std::string downloading_status(std::string_view kind_label, std::uint64_t downloaded);
std::string paused_status(std::uint64_t pause_secs, std::uint64_t saved_bytes, unsigned next_attempt,
                          unsigned attempts);
std::string retry_connecting_status(std::string_view kind_label, std::uint64_t pause_secs, unsigned next_attempt,
                                    unsigned attempts);
inline constexpr std::string_view kVerifyingStatus = "Verifying the download...";
std::string_view complete_status(std::string_view file_name);

}  // namespace ferrowhistle::models
