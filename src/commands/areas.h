#pragma once
// The objects of the areas that keep state of their own, built once by the program's composition
// root (and by each test for itself) and reached by the command bodies through their context.
#include <optional>

#include "services/cleanup/cleanup_caches.h"
#include "services/cleanup/cleanup_settings.h"
#include "services/engine/take_progress.h"
#include "services/models/model_download.h"
#include "services/paste/paste_state.h"
#include "services/tray/tray_menu.h"
#include "services/ui/startup_prompt.h"

namespace ferrowhistle {
struct AppState;
}

namespace ferrowhistle::commands {

struct Areas {
  explicit Areas(AppState& state) : tray(state) {}
  Areas(const Areas&) = delete;
  Areas& operator=(const Areas&) = delete;

  engine::TakeProgress takes;
  paste::PasteState paste;
  cleanup::CleanupSettings cleanup;
  tray::Tray tray;
  ui::StartupPrompt startup_prompt;
  // The speech model's downloads; empty: the configured sources, the real clock and a plain sleep
  // before a retry, read at each download.
  std::optional<models::DownloadSettings> model_downloads;

  // Clean-up caches: the chain's tables, built once and shared by every take.
  cleanup::CleanupCaches cleanup_caches;
};

}  // namespace ferrowhistle::commands
