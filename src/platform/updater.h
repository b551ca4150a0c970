#pragma once
// The program's own updater: asks the configured release feed for a newer version. The shell's
// "updater" plugin speaks to it.
#include <cstdint>
#include <expected>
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

// The check's answer when the build names no feed or no key.
inline constexpr std::string_view kNoUpdateSource = "no update source is configured";

class Updater {
 public:
  virtual ~Updater() = default;
  // False when no feed and key are configured; check then fails with kNoUpdateSource.
  virtual bool configured() const = 0;
  // A newer version than the running one, or none; the error is a sentence.
  virtual std::expected<std::optional<AvailableUpdate>, std::string> check() = 0;
};

}  // namespace ferrowhistle::platform
