#pragma once
// "updater": the pages' calls to the program's own updater. Checks and installs use the network,
// so they run off the thread that delivers page calls and answer later.
//
// "plugin:updater|check" answers {"configured": false} when the build names no update source,
// {"configured": true, "update": null} when the running version is the newest, and
// {"configured": true, "update": {"version", "date", "body"}} when a newer one is published.
// "plugin:updater|download_and_install" {version} installs the update the last check found, sending
// its progress as platform::kUpdaterDownloadEvent; it answers null once the new version is in place.
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "commands/dispatcher.h"
#include "platform/updater.h"

namespace ferrowhistle::shell {

class UpdaterPlugin {
 public:
  using Background = std::function<void(std::function<void()>)>;
  using Emit = std::function<void(const platform::UpdateEvent& event)>;
  UpdaterPlugin(std::shared_ptr<platform::Updater> updater, Background background, Emit emit);

  // True when name is one of this plugin's calls; done then gets the answer exactly once.
  bool handle(std::string_view name, const nlohmann::json& args, std::function<void(commands::CommandAnswer)> done);

 private:
  void check(std::function<void(commands::CommandAnswer)> done);
  void install(const nlohmann::json& args, std::function<void(commands::CommandAnswer)> done);

  std::shared_ptr<platform::Updater> updater_;
  Background background_;
  Emit emit_;
  // What the last check found; an install only ever takes that.
  std::shared_ptr<std::mutex> found_lock_ = std::make_shared<std::mutex>();
  std::shared_ptr<std::optional<platform::AvailableUpdate>> found_ =
      std::make_shared<std::optional<platform::AvailableUpdate>>();
};

}  // namespace ferrowhistle::shell
