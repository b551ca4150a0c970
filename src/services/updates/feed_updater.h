#pragma once
// The updater that reads a release feed over HTTPS with the download layer's limits.
#include <atomic>
#include <string>

#include "platform/updater.h"
#include "services/models/http_get.h"
#include "services/updates/update_source.h"

namespace ferrowhistle::updates {

// A feed is a few kilobytes; anything near this is not one.
inline constexpr std::size_t kMaxFeedBytes = 1024 * 1024;

// This program's version, as the feed's versions are compared with it.
std::string_view program_version();

// The limits of one feed request: a feed that does not answer ends the check within a minute.
models::HttpOptions feed_http_options();

class FeedUpdater : public platform::Updater {
 public:
  FeedUpdater(UpdateSource source, std::string running_version, models::HttpOptions options = feed_http_options());

  bool configured() const override;
  std::expected<std::optional<platform::AvailableUpdate>, std::string> check() override;

 private:
  UpdateSource source_;
  std::string running_version_;
  models::HttpOptions options_;
  std::atomic<bool> said_unconfigured_{false};
};

}  // namespace ferrowhistle::updates
