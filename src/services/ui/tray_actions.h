#pragma once
// What the tray menu's items and the icon itself do when clicked.
#include <string_view>

#include "core/page_event.h"
#include "platform/tray_icon.h"
#include "services/app_state/app_state.h"
#include "util/required_hook.h"

namespace ferrowhistle {
class TaskRuntime;
namespace platform {
class Shell;
}
}  // namespace ferrowhistle

namespace ferrowhistle::ui {

// A tray item the main page acts on.
inline constexpr pages::Event<void> kTrayOpenUpdateEvent{"tray-open-update"};

// Kept by the tray icon for the program's life, so it holds copies of the slots it uses.
struct TrayActions {
  DatabaseSlot db_slot;
  EngineSlot engine_slot;  // given the new recognition context after a set switch
  platform::Shell& shell;
  TaskRuntime& runtime;
  RequiredHook<void()> show_main_window;
  RequiredHook<void()> quit;              // the shell's exit with code 0
  RequiredHook<void()> toggle_recording;  // a press of the recording toggle, as every route makes it
  RequiredHook<void()> flip_auto_paste;   // the core's Auto-paste setting, which the pages then show
};

// Runs on the main thread; long work goes to the runtime.
void handle_tray_menu_event(const TrayActions& actions, std::string_view id);
// A left click, on the button's release, shows the main window.
void handle_tray_icon_click(const TrayActions& actions, platform::MouseButton button, platform::MouseButtonState state);

// Flips the active state of the set named exactly so; a set that is gone changes nothing.
void switch_vocab_set_from_tray(const DatabaseSlot& db_slot, const EngineSlot& engine_slot, platform::Shell& shell,
                                std::string_view name);

}  // namespace ferrowhistle::ui
