#include "shell/updater_plugin.h"

namespace ferrowhistle::shell {

UpdaterPlugin::UpdaterPlugin(std::shared_ptr<platform::Updater> updater, Background background)
    : updater_(std::move(updater)), background_(std::move(background)) {}

bool UpdaterPlugin::handle(std::string_view name, const nlohmann::json&,
                           std::function<void(commands::CommandAnswer)> done) {
  if (name != "plugin:updater|check") return false;
  if (!updater_ || !updater_->configured()) {
    if (updater_) (void)updater_->check();  // logs once that nothing is configured
    done({true, R"({"configured":false})"});
    return true;
  }
  background_([updater = updater_, done = std::move(done)] {
    const auto found = updater->check();
    if (!found) {
      done({false, found.error()});
      return;
    }
    nlohmann::json answer = {{"configured", true}, {"update", nullptr}};
    if (*found) {
      answer["update"] = {{"version", (*found)->version}, {"date", (*found)->date}, {"body", (*found)->notes}};
    }
    done({true, answer.dump()});
  });
  return true;
}

}  // namespace ferrowhistle::shell
