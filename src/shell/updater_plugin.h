#pragma once
// "updater": the pages' calls to the program's own updater. A check asks the network, so it runs
// off the thread that delivers page calls and answers later.
//
// "plugin:updater|check" answers {"configured": false} when the build names no update source,
// {"configured": true, "update": null} when the running version is the newest, and
// {"configured": true, "update": {"version", "date", "body"}} when a newer one is published.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "commands/dispatcher.h"
#include "platform/updater.h"

namespace ferrowhistle::shell {

class UpdaterPlugin {
 public:
  using Background = std::function<void(std::function<void()>)>;
  UpdaterPlugin(std::shared_ptr<platform::Updater> updater, Background background);

  // True when name is one of this plugin's calls; done then gets the answer exactly once.
  bool handle(std::string_view name, const nlohmann::json& args, std::function<void(commands::CommandAnswer)> done);

 private:
  std::shared_ptr<platform::Updater> updater_;
  Background background_;
};

}  // namespace ferrowhistle::shell
