#pragma once
// The windows' own state: when Quick Recall was last shown, the overlay pill's generation counter
// and the application icons looked up so far.
#include <atomic>
#include <cstdint>

#include "services/ui/app_icon_urls.h"
#include "services/ui/quick_recall.h"

namespace ferrowhistle::ui {

struct UiState {
  RecallShown recall;
  // Every showing or result of the overlay counts up, cancelling older pending work.
  std::atomic<std::uint64_t> overlay_generation{0};
  AppIconCache icons;
};

}  // namespace ferrowhistle::ui
