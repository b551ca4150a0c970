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

#include <nlohmann/json.hpp>

#include "core/page_event.h"

namespace ferrowhistle::platform {

struct AvailableUpdate {
  std::string version;     // as the signed manifest names it
  std::string date;        // as the feed gives it
  std::string notes;       // the release's body text
  std::string url;         // the archive for this platform
  std::uint64_t size = 0;  // the archive's, as the signed manifest names it
  std::string sha256;      // the archive's, as the signed manifest names it
  std::string manifest;    // base64: the signed text naming platform, version, size and digest
  std::string signature;   // base64 Ed25519 signature over the manifest
};

struct UpdateEvent {
  enum class Kind { Started, Progress, Finished };
  Kind kind = Kind::Started;
  std::optional<std::uint64_t> content_length;  // Started
  std::uint64_t chunk_length = 0;               // Progress
};

// {"event": "Started", "data": {"contentLength"}}, {"event": "Progress", "data": {"chunkLength"}},
// {"event": "Finished"}.
nlohmann::ordered_json to_json(const UpdateEvent& event);

inline constexpr std::string_view kUpdateStarted[] = {"Started"};
inline constexpr std::string_view kUpdateProgress[] = {"Progress"};
inline constexpr std::string_view kUpdateFinished[] = {"Finished"};
inline constexpr pages::Type kUpdateContentLength = pages::types::nullable(pages::types::integer);
inline constexpr pages::Field kUpdateStartedData[] = {{"contentLength", kUpdateContentLength}};
inline constexpr pages::Field kUpdateProgressData[] = {{"chunkLength", pages::types::integer}};
inline constexpr pages::Field kUpdateStartedFields[] = {{"event", pages::types::one_of(kUpdateStarted)},
                                                        {"data", pages::types::shape(kUpdateStartedData)}};
inline constexpr pages::Field kUpdateProgressFields[] = {{"event", pages::types::one_of(kUpdateProgress)},
                                                         {"data", pages::types::shape(kUpdateProgressData)}};
inline constexpr pages::Field kUpdateFinishedFields[] = {{"event", pages::types::one_of(kUpdateFinished)}};
inline constexpr pages::Type kUpdateEventForms[] = {pages::types::shape(kUpdateStartedFields),
                                                    pages::types::shape(kUpdateProgressFields),
                                                    pages::types::shape(kUpdateFinishedFields)};
// The updater's progress while it downloads and installs an update, for the main page.
inline constexpr pages::Event<UpdateEvent> kUpdaterDownloadEvent{
    "updater-download", pages::types::any_of("UpdaterDownloadEvent", kUpdateEventForms)};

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
