#pragma once
// Typing through the XTEST extension. A character on the current keyboard map is typed with its
// key (and Shift where it sits on the shifted level); any other character is put on a free key
// code for the call and the key code is cleared again afterwards.
#include <memory>
#include <mutex>

#include "platform/key_typer.h"

namespace ferrowhistle::platform {

class X11KeyTyper final : public KeyTyper {
 public:
  // Nothing when no X display can be opened or it lacks XTEST.
  static std::unique_ptr<X11KeyTyper> open(const char* display_name = nullptr);
  ~X11KeyTyper() override;

  std::expected<void, std::string> type_unicode(std::string_view text) override;

  struct Connection;

 private:
  explicit X11KeyTyper(std::unique_ptr<Connection> connection);
  std::mutex mutex_;  // Xlib calls on one connection are serialised
  std::unique_ptr<Connection> connection_;
};

}  // namespace ferrowhistle::platform
