#include "services/updates/feed_updater.h"

#include <fmt/format.h>
#include <unistd.h>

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

models::HttpOptions feed_http_options() {
  models::HttpOptions options;
  options.connect_timeout = std::chrono::seconds(15);
  options.slow_window = std::chrono::seconds(30);
  options.min_bytes_per_second = 1;
  options.deadline = std::chrono::seconds(60);
  return options;
}

models::HttpOptions archive_http_options() {
  models::HttpOptions options;
  options.connect_timeout = std::chrono::seconds(30);
  options.slow_window = std::chrono::seconds(120);
  options.min_bytes_per_second = 1024;
  options.deadline = std::chrono::hours(2);
  return options;
}

FeedUpdater::FeedUpdater(UpdateSource source, std::string running_version, std::filesystem::path program,
                         UpdaterSettings settings)
    : source_(std::move(source)),
      running_version_(std::move(running_version)),
      program_(std::move(program)),
      settings_(std::move(settings)) {}

bool FeedUpdater::configured() const { return source_.configured(); }

std::expected<std::optional<platform::AvailableUpdate>, std::string> FeedUpdater::check() {
  if (!configured()) {
    if (!said_unconfigured_.exchange(true)) kLog.info("Update check: {}", platform::kNoUpdateSource);
    return std::unexpected(std::string(platform::kNoUpdateSource));
  }
  if (!models::url_allowed(source_.feed, settings_.feed)) {
    return std::unexpected(std::string("The update feed address is not an https address."));
  }
  FeedReceiver receiver;
  const auto fetched = models::http_get(source_.feed, {{"Accept", "application/json"}}, receiver, settings_.feed);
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

std::expected<void, std::string> FeedUpdater::download_and_install(
    const platform::AvailableUpdate& update, const std::function<void(const platform::UpdateEvent&)>& on_event) {
  if (!configured()) return std::unexpected(std::string(platform::kNoUpdateSource));
  if (installing_.exchange(true)) return std::unexpected(std::string("An update is already being installed."));
  auto result = install(update, on_event);
  installing_ = false;
  if (!result) kLog.warn("Update to {} failed: {}", update.version, result.error());
  return result;
}

std::expected<void, std::string> FeedUpdater::install(
    const platform::AvailableUpdate& update, const std::function<void(const platform::UpdateEvent&)>& on_event) {
  const auto order = compare_versions(update.version, running_version_);
  if (!order || *order <= 0) {
    return std::unexpected(
        fmt::format("Version {} is not newer than the running {}.", update.version, running_version_));
  }
  const std::filesystem::path folder = program_.parent_path();
  if (folder.empty() || folder.parent_path() == folder || program_.filename().empty()) {
    return std::unexpected("The program's folder cannot be found from " + program_.string());
  }
  // Beside the program, on the same file system, so that the exchange is one rename.
  const std::string prefix = fmt::format(".{}-update-", folder.filename().string());
  const std::string stem = fmt::format("{}{}", prefix, ::getpid());
  const std::filesystem::path archive = folder.parent_path() / (stem + ".tar.gz");
  const std::filesystem::path fresh = folder.parent_path() / stem;
  std::error_code ignored;
  // What an earlier install left when it was stopped before its end: its download, its unpacked
  // folder, or the old program after the exchange.
  for (const auto& entry : std::filesystem::directory_iterator(folder.parent_path(), ignored)) {
    if (entry.path().filename().string().starts_with(prefix)) std::filesystem::remove_all(entry.path(), ignored);
  }
  const auto cleanup = [&] {
    std::filesystem::remove_all(archive, ignored);
    std::filesystem::remove_all(fresh, ignored);
  };

  kLog.info("Update: downloading {} ({} bytes)", update.version, update.size);
  if (auto downloaded = download_archive(update, archive, settings_.archive, settings_.limits, on_event); !downloaded) {
    cleanup();
    return downloaded;
  }
  if (!signature_matches(archive, update.signature, *source_.public_key)) {
    cleanup();
    return std::unexpected(std::string("The update's signature does not match; nothing was installed."));
  }
  if (auto unpacked = unpack_archive(archive, fresh, settings_.limits); !unpacked) {
    cleanup();
    return unpacked;
  }
  const std::filesystem::path new_program = fresh / program_.filename();
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(new_program, ignored)) ||
      ::access(new_program.c_str(), X_OK) != 0) {
    cleanup();
    return std::unexpected("The update holds no program named " + program_.filename().string() + ".");
  }
  if (auto exchanged = exchange_folders(folder, fresh); !exchanged) {
    cleanup();
    return exchanged;
  }
  // The old program now sits at the fresh folder's name.
  cleanup();
  kLog.info("Update: version {} installed in {}", update.version, folder.string());
  return {};
}

}  // namespace ferrowhistle::updates
