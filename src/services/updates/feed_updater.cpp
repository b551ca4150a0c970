#include "services/updates/feed_updater.h"

#include <fmt/format.h>

#include "core/log.h"
#include "services/updates/update_feed.h"

namespace ferrowhistle::updates {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::updater"};

// Keeps the feed's body, refusing more than kMaxFeedBytes.
class FeedReceiver : public models::HttpReceiver {
 public:
  bool on_head(const models::HttpResponseHead& head) override {
    status = head.status;
    return true;
  }
  bool on_chunk(std::span<const char> bytes) override {
    if (body.size() + bytes.size() > kMaxFeedBytes) {
      oversized = true;
      return false;
    }
    body.append(bytes.data(), bytes.size());
    return true;
  }

  long status = 0;
  std::string body;
  bool oversized = false;
};

}  // namespace

std::string_view program_version() { return FW_PROGRAM_VERSION; }

models::HttpOptions feed_http_options() {
  models::HttpOptions options;
  options.connect_timeout = std::chrono::seconds(15);
  options.slow_window = std::chrono::seconds(30);
  options.min_bytes_per_second = 1;
  options.deadline = std::chrono::seconds(60);
  return options;
}

FeedUpdater::FeedUpdater(UpdateSource source, std::string running_version, models::HttpOptions options)
    : source_(std::move(source)), running_version_(std::move(running_version)), options_(options) {}

bool FeedUpdater::configured() const { return source_.configured(); }

std::expected<std::optional<platform::AvailableUpdate>, std::string> FeedUpdater::check() {
  if (!configured()) {
    if (!said_unconfigured_.exchange(true)) kLog.info("Update check: {}", platform::kNoUpdateSource);
    return std::unexpected(std::string(platform::kNoUpdateSource));
  }
  if (!models::url_allowed(source_.feed, options_)) {
    return std::unexpected(std::string("The update feed address is not an https address."));
  }
  FeedReceiver receiver;
  const auto fetched = models::http_get(source_.feed, {{"Accept", "application/json"}}, receiver, options_);
  if (receiver.oversized) return std::unexpected(std::string("The update feed is larger than an update feed can be."));
  if (!fetched) {
    if (fetched.error().timed_out) return std::unexpected(std::string("The update feed did not answer in time."));
    return std::unexpected("The update feed could not be reached: " + fetched.error().text);
  }
  if (receiver.status != 200) {
    return std::unexpected(fmt::format("The update feed answered with status {}.", receiver.status));
  }
  auto release = parse_update_feed(receiver.body, feed_platform());
  if (!release) return std::unexpected("The update feed is not usable: " + release.error());
  const auto order = compare_versions(release->version, running_version_);
  if (!order) return std::unexpected("The running version " + running_version_ + " cannot be compared.");
  if (*order <= 0) {
    kLog.info("Update check: {} is the newest version", running_version_);
    return std::nullopt;
  }
  kLog.info("Update check: version {} is available (running {})", release->version, running_version_);
  return std::optional<platform::AvailableUpdate>(std::move(*release));
}

}  // namespace ferrowhistle::updates
