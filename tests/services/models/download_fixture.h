#pragma once
// Shared pieces of the download tests: a scratch folder, a recording shell, a fake clock whose
// every reading moves on, a sleeper that only records, and settings pointing both mirrors at one
// loopback server ("/models/whisper/<file>" and "/hub/owner/whisper.cpp/resolve/<commit>/<file>").
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "services/models/model_download.h"
#include "support/log_capture.h"
#include "support/loopback_http_server.h"
#include "support/platform/memory_shell.h"
#include "support/temp_folder.h"

namespace ferrowhistle::testing {

inline constexpr std::string_view kModel = "ggml-base.bin";
inline constexpr std::string_view kFailed = "Download failed. Please check your internet connection and try again.";
inline constexpr std::string_view kHubCommit = "0123456789abcdef0123456789abcdef01234567";

// Deterministic bytes that differ from position to position.
std::string sample_bytes(std::size_t size, unsigned seed = 1);
std::string sha256_hex(std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.empty()); }

  models::DownloadSettings settings_for(const LoopbackHttpServer& server);
  models::DownloadRequest request_for(std::string file_name, std::uint64_t min_size = 1000) const;
  std::filesystem::path destination(std::string_view file_name) const { return folder_ / file_name; }
  std::string hub_path(std::string_view file_name) const;
  // Status texts of the recorded "model-download-progress" events, in order.
  std::vector<std::string> statuses();
  std::vector<nlohmann::json> payloads();

  test::TempFolder temp_;
  const std::filesystem::path folder_ = temp_.path();
  platform::MemoryShell shell_;
  LogCapture logs_;
  std::vector<std::chrono::seconds> sleeps_;
  models::DownloadClock::time_point clock_{};
  std::chrono::milliseconds tick_{10};
};

}  // namespace ferrowhistle::testing
