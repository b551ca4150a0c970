#pragma once
// Press actions that do nothing and succeed, for a test to replace the ones it watches.
#include <expected>
#include <optional>
#include <string>

#include "services/dictation/take_presses.h"

namespace ferrowhistle::testing {

inline RecordingActions idle_recording_actions() {
  return {.start_recording = [] { return std::expected<void, std::string>(); },
          .spawn_stop_watchdog = [] {},
          .show_overlay = [] { return std::expected<void, std::string>(); },
          .finish_take = [] {},
          .adopt_recording = [] { return std::expected<void, std::string>(); },
          .nothing_recorded = [] { return std::optional<std::string>(); }};
}

}  // namespace ferrowhistle::testing
