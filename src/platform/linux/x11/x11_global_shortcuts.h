#pragma once
// Global shortcuts on X11: XGrabKey on the root window, served by a thread that owns its own
// display connection. Command and Control both map to the Control key here.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/global_shortcuts.h"

namespace ferrowhistle::platform {

class X11GlobalShortcuts final : public GlobalShortcuts {
 public:
  // Nothing when no X display can be opened.
  static std::unique_ptr<X11GlobalShortcuts> open(const char* display_name = nullptr);
  ~X11GlobalShortcuts() override;

  std::expected<void, std::string> register_chord(const KeyChord& chord, Handler handler) override;
  std::expected<void, std::string> unregister_chord(const KeyChord& chord) override;
  bool is_registered(const KeyChord& chord) override;
  void unregister_all() override;
  // How many times a registered chord was pressed (a chord held down counts once). X11 delivers
  // these presses to this program alone: they reached no other program.
  std::shared_ptr<const std::atomic<std::uint32_t>> chord_presses() const;

  struct Impl;

 private:
  explicit X11GlobalShortcuts(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The X keysym name of a canonical key name ("space" -> "space", "return" -> "Return", ...).
const char* x11_keysym_name(const std::string& key);

}  // namespace ferrowhistle::platform
