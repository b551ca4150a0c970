#pragma once
// Counts the key presses (modifier keys alone do not count), the presses of every button (the
// middle one, the wheel's steps and the side buttons as well as left and right) and the touches
// of every keyboard, pointer and touch screen, through XInput2 raw events on the root window,
// which arrive whichever window has the focus. A thread of its own drains the events. The presses of the
// program's own global shortcuts reached no other program: they are left out.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/synthetic_keys.h"

namespace ferrowhistle::platform {

class X11InputEventCounters final : public InputEventCounters {
 public:
  // Nothing when no X display can be opened or it lacks XInput 2. `own_presses` counts the presses
  // of the program's own global shortcuts (X11GlobalShortcuts::chord_presses), none: there are none.
  static std::unique_ptr<X11InputEventCounters> open(
      const char* display_name = nullptr, std::shared_ptr<const std::atomic<std::uint32_t>> own_presses = nullptr);
  ~X11InputEventCounters() override;
  std::optional<InputEventCounts> read() override;

  struct Impl;

 private:
  explicit X11InputEventCounters(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace ferrowhistle::platform
