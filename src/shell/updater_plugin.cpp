/*
 * Answers two page calls, one that looks for an update and one that installs it, with the
 * updater's work run through `background_`. A check stores its result in `found_` under
 * `found_lock_`, and an install takes its update from there, so a successful check has to come
 * first. The background jobs hold the updater, the lock and the result by shared pointer instead
 * of `this`, so they don't depend on the plugin still existing.
 */
#include "shell/updater_plugin.h"

namespace ferrowhistle::shell {

UpdaterPlugin::UpdaterPlugin(std::shared_ptr<platform::Updater> updater, Background background, Emit emit)
    : updater_(std::move(updater)), background_(std::move(background)), emit_(std::move(emit)) {}

bool UpdaterPlugin::handle(std::string_view name, const nlohmann::json& args,
                           std::function<void(commands::CommandAnswer)> done) {
  if (name == "plugin:updater|check") {
    check(std::move(done));
    return true;
  }
  if (name == "plugin:updater|download_and_install") {
    install(args, std::move(done));
    return true;
  }
  // `done` is left uncalled for a name that is not handled here.
  return false;
}

void UpdaterPlugin::check(std::function<void(commands::CommandAnswer)> done) {
  if (!updater_ || !updater_->configured()) {
    if (updater_) (void)updater_->check();  // logs once that nothing is configured
    done({true, R"({"configured":false})"});
    return;
  }
  background_([updater = updater_, lock = found_lock_, found = found_, done = std::move(done)] {
    const auto checked = updater->check();
    // A failed check leaves `found` as it was, so an update found earlier can still be installed.
    if (!checked) {
      done({false, checked.error()});
      return;
    }
    {
      std::lock_guard guard(*lock);
      *found = *checked;
    }
    // A check that finds nothing newer has just emptied `found` too; `update` then stays null in
    // the answer.
    nlohmann::json answer = {{"configured", true}, {"update", nullptr}};
    if (*checked) {
      answer["update"] = {{"version", (*checked)->version}, {"date", (*checked)->date}, {"body", (*checked)->notes}};
    }
    done({true, answer.dump()});
  });
}

void UpdaterPlugin::install(const nlohmann::json& args, std::function<void(commands::CommandAnswer)> done) {
  const auto version = args.is_object() ? args.find("version") : args.end();
  if (version == args.end() || !version->is_string()) {
    done({false, "command download_and_install missing required key version"});
    return;
  }
  std::optional<platform::AvailableUpdate> update;
  {
    std::lock_guard guard(*found_lock_);
    // The version must match exactly: if the check found 1.3 and the page asks for 1.2, `update`
    // stays empty and the call is refused. The copy keeps a later check from changing what is
    // installed.
    if (*found_ && (*found_)->version == version->get<std::string>()) update = *found_;
  }
  if (!updater_ || !update) {
    done({false, "Version " + version->get<std::string>() + " was not found by the last update check."});
    return;
  }
  background_([updater = updater_, emit = emit_, update = std::move(*update), done = std::move(done)] {
    const auto installed = updater->download_and_install(update, emit);
    done(installed ? commands::CommandAnswer{true, "null"} : commands::CommandAnswer{false, installed.error()});
  });
}

}  // namespace ferrowhistle::shell
