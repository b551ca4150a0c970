#pragma once
// The paste area's own state: the auto-paste switch the pages set and what live typing has put
// into the target since the take started.
#include <atomic>
#include <cstdint>

namespace ferrowhistle::paste {

struct PasteState {
  // Whether a shortcut take's text goes into the front application.
  std::atomic<bool> auto_paste_enabled{true};
  // Characters live typing typed during the take; the hotkey paste takes them over.
  std::atomic<std::uint64_t> live_typed_chars{0};
};

}  // namespace ferrowhistle::paste
