/*
 * Maps tray menu ids and icon clicks to the program's actions. Short actions run directly through
 * the hooks, while the recording toggle and the vocabulary set switch are handed to the runtime so
 * that the menu's thread is not held up. An id that matches nothing is ignored.
 */
#include "services/ui/tray_actions.h"

#include <optional>
#include <string>

#include "core/log.h"
#include "core/task_runtime.h"
#include "platform/shell.h"
#include "services/app_state/app_state.h"
#include "services/database/list_queries.h"
#include "services/dictionary/vocab_sets.h"
#include "services/tray/tray_menu.h"

namespace ferrowhistle::ui {
namespace {
constexpr log::Logger kLog{"ferrowhistle::ui::tray_actions"};
}

void handle_tray_menu_event(const TrayActions& actions, std::string_view id) {
  if (id == "show") {
    actions.show_main_window();
  } else if (id == "quit") {
    actions.quit();
  } else if (id == "toggle") {
    actions.runtime.spawn(actions.toggle_recording);
  } else if (id == "update") {
    actions.show_main_window();
    actions.shell.emit_all(kTrayOpenUpdateEvent);
  } else if (id == "toggle-auto-paste") {
    actions.flip_auto_paste();
  } else if (id.starts_with(tray::kVocabSetItemPrefix)) {
    // The id is only a view, so the set's name is copied out of it before the work moves to
    // another thread; the slots are copied too.
    actions.runtime.spawn_blocking([db_slot = actions.db_slot, engine_slot = actions.engine_slot,
                                    &shell = actions.shell,
                                    name = std::string(id.substr(tray::kVocabSetItemPrefix.size()))] {
      switch_vocab_set_from_tray(db_slot, engine_slot, shell, name);
    });
  }
}

void handle_tray_icon_click(const TrayActions& actions, platform::MouseButton button,
                            platform::MouseButtonState state) {
  if (button == platform::MouseButton::Left && state == platform::MouseButtonState::Up) {
    actions.show_main_window();
  }
}

void switch_vocab_set_from_tray(const DatabaseSlot& db_slot, const EngineSlot& engine_slot, platform::Shell& shell,
                                std::string_view name) {
  // Stays empty when no set has that name, which is different from a set that is found but
  // inactive.
  std::optional<bool> active;
  {
    // The lock ends with this block, before switch_vocab_set() is given the same slot.
    auto db = db_slot->lock();
    // With no database open there is nothing to switch.
    if (!*db) return;
    auto sets = database::query_vocab_sets(**db);
    if (!sets) return;
    for (const auto& set : *sets) {
      if (set.name == name) active = set.active;
    }
  }
  if (!active) return;
  if (auto switched = dictionary::switch_vocab_set(db_slot, engine_slot, shell, name, !*active); !switched) {
    kLog.warn("Vocabulary set switch from the tray failed: {}", switched.error());
  }
}

}  // namespace ferrowhistle::ui
