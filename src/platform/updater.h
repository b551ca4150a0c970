#pragma once
// The program's own updater: asks the configured release feed for a newer version, and downloads,
// verifies and installs it in place of the program's folder. The shell's "updater" plugin speaks
// to it.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::platform {

struct AvailableUpdate {
  std::string version;
  std::string date;   // as the feed gives it
  std::string notes;  // the release's body text
  std::string url;    // the archive for this platform
  std::uint64_t size = 0;
  std::string signature;  // base64 Ed25519 signature over the whole archive
};

struct UpdateEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<std::uint64_t> content_length;  // Started
  std::uint64_t chunk_length = 0;               // Progress
};

// The check's answer when the build names no feed or no key.
inline constexpr std::string_view kNoUpdateSource = "no update source is configured";

class Updater {
 public:
  virtual ~Updater() = default;
  // False when no feed and key are configured; check then fails with kNoUpdateSource.
  virtual bool configured() const = 0;
  // A newer version than the running one, or none; the error is a sentence.
  virtual std::expected<std::optional<AvailableUpdate>, std::string> check() = 0;
  // Streams, verifies and installs the update in place of the program's folder; on any error the
  // installed program is left as it was.
  virtual std::expected<void, std::string> download_and_install(
      const AvailableUpdate& update, const std::function<void(const UpdateEvent&)>& on_event) = 0;
};

}  // namespace ferrowhistle::platform
