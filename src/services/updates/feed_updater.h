#pragma once
// The updater that reads a release feed over HTTPS with the download layer's limits, and installs
// the archive of a signed release in place of the program's own folder: only a newer version than
// the running one by the signed manifest, only an archive of the size and digest it names, only
// over a folder that holds nothing but the program's, and only a program that starts, else the
// old one is put back.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/updater.h"
#include "services/models/http_get.h"
#include "services/updates/folder_exchange.h"
#include "services/updates/update_install.h"
#include "services/updates/update_source.h"

namespace ferrowhistle::updates {

// A feed is a few kilobytes; anything near this is not one.
inline constexpr std::size_t kMaxFeedBytes = 1024 * 1024;

// The limits of one feed request: a feed that does not answer ends the check within a minute.
models::HttpOptions feed_http_options();
// The limits of the archive's download: it may take long, but not stall.
models::HttpOptions archive_http_options();

struct UpdaterSettings {
  models::HttpOptions feed = feed_http_options();
  models::HttpOptions archive = archive_http_options();
  ArchiveLimits limits;
  // For the new program to say its version once it has taken the old one's place.
  std::chrono::milliseconds start_deadline{30'000};
  // Tests only: told of each step of the folder exchange as it is done.
  ExchangeObserver observe_exchange;

  // Tests only: both requests may go over plain http to this machine.
  UpdaterSettings& allowing_loopback_http() {
    feed.allow_loopback_http = archive.allow_loopback_http = true;
    return *this;
  }
};

class FeedUpdater : public platform::Updater {
 public:
  // program: the installed program's executable; its folder is what an update replaces.
  FeedUpdater(UpdateSource source, std::string running_version, std::filesystem::path program,
              UpdaterSettings settings = {});

  bool configured() const override;
  std::expected<std::optional<platform::AvailableUpdate>, std::string> check() override;
  std::expected<void, std::string> download_and_install(
      const platform::AvailableUpdate& update,
      const std::function<void(const platform::UpdateEvent&)>& on_event) override;

  // Removes what an install stopped before its end left beside the program's folder: its
  // download, its unpacked folder, or the old program after the exchange. Run at start.
  void remove_install_leftovers() const;

 private:
  std::expected<void, std::string> install(const platform::AvailableUpdate& update,
                                           const std::function<void(const platform::UpdateEvent&)>& on_event);

  UpdateSource source_;
  std::string running_version_;
  std::filesystem::path program_;
  UpdaterSettings settings_;
  std::atomic<bool> said_unconfigured_{false};
  std::atomic<bool> installing_{false};
};

}  // namespace ferrowhistle::updates
