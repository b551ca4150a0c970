// The paste target as the pages see it.
#include "commands/families.h"
#include "core/log.h"
#include "platform/platform.h"
#include "services/paste/paste_targets.h"

namespace ferrowhistle::commands {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::paste"};

nlohmann::json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

CommandResult store_previous_app(CommandContext& context, const CommandArgs&) {
  std::optional<std::string> name;
  if (context.platform != nullptr && context.platform->apps != nullptr) {
    name = paste::remember_previous_app(*context.platform->apps);
  }
  if (name) {
    kLog.debug("Stored previous app: {}", *name);
  } else {
    kLog.info("store_previous_app: no app to paste into is known");
  }
  return null_answer();
}

CommandResult get_previous_app(CommandContext&, const CommandArgs&) {
  return json_answer(optional_text(paste::paste_target_state().previous_app_name.get()));
}

CommandResult get_last_paste_app(CommandContext&, const CommandArgs&) {
  return json_answer(optional_text(paste::paste_target_state().last_paste_app.get()));
}

}  // namespace

void register_paste_commands(CommandRegistry& registry) {
  registry.add("store_previous_app", store_previous_app);
  registry.add("get_previous_app", get_previous_app);
  registry.add("get_last_paste_app", get_last_paste_app);
}

}  // namespace ferrowhistle::commands
