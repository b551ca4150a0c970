/*
 * Builds what the download tests feed in and reads back what came out. Settings from settings_for
 * carry callbacks into the fixture's own clock and sleep list, so a test can check waits without
 * real pauses. Progress is read from the shell's recorded events, filtered by name and then
 * reduced to status texts.
 */
#include "download_fixture.h"

#include <fmt/format.h>

#include <fstream>
#include <random>
#include <sstream>

#include "support/sha256_text.h"

namespace ferrowhistle::testing {
namespace fs = std::filesystem;

std::string sample_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  // One draw per byte, so with the same seed a shorter sample is a prefix of a longer one; resume
  // tests can use 50'000 bytes as the start of 200'000.
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

std::string sha256_hex(std::string_view bytes) { return sha256_text(bytes); }

// A file that can't be opened reads as an empty string, just like an empty file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

models::DownloadSettings DownloadTest::settings_for(const LoopbackHttpServer& server) {
  models::DownloadSettings settings;
  settings.sources.download_server = server.url("");
  settings.sources.hub_address = server.url("/hub");
  settings.sources.hub_owner = "owner";
  settings.sources.hub_commit = std::string(kHubCommit);
  settings.http.allow_loopback_http = true;
  // Captures the fixture, so the settings must not outlive it. The step comes before the reading:
  // with a 10 ms tick the first reading is 10 ms, the next 20 ms.
  settings.now = [this] { return clock_ += tick_; };
  settings.sleep = [this](std::chrono::seconds pause) { sleeps_.push_back(pause); };
  return settings;
}

models::DownloadRequest DownloadTest::request_for(std::string file_name, std::uint64_t min_size) const {
  models::DownloadRequest request;
  // Must come before the move below, which empties file_name.
  request.destination = destination(file_name);
  request.file_name = std::move(file_name);
  request.min_size_bytes = min_size;
  return request;
}

std::string DownloadTest::hub_path(std::string_view file_name) const {
  // The "/hub" and "owner" parts must match those set in settings_for.
  return fmt::format("/hub/owner/whisper.cpp/resolve/{}/{}", kHubCommit, file_name);
}

std::vector<std::string> DownloadTest::statuses() {
  std::vector<std::string> out;
  for (const auto& payload : payloads()) out.push_back(payload.at("status").get<std::string>());
  return out;
}

std::vector<nlohmann::json> DownloadTest::payloads() {
  std::vector<nlohmann::json> out;
  for (const auto& event : shell_.events()) {
    if (event.name == "model-download-progress") out.push_back(event.payload);
  }
  return out;
}

}  // namespace ferrowhistle::testing
