#pragma once
// The clipboard through the compositor's data-control interface (zwlr_data_control_manager_v1,
// which wlroots desktops such as sway offer to clipboard tools). A Wayland compositor otherwise
// lets only the program with the keyboard focus set the clipboard, and this program never takes
// the focus to paste. The connection's events are served on a thread of this object's own: it
// hands the data of the program's own clipboard to whichever program pastes. Every exchange with
// the compositor, and every read from another program, has a deadline.
#include <memory>

#include "platform/clipboard.h"
#include "platform/display_session.h"

namespace ferrowhistle::platform {

class WaylandDataControlClipboard final : public Clipboard {
 public:
  // Nothing when no Wayland display can be reached (the named one, else $WAYLAND_DISPLAY), it has
  // no seat, or it offers no data control.
  static std::unique_ptr<WaylandDataControlClipboard> open(const char* display_name = nullptr);
  ~WaylandDataControlClipboard() override;
  WaylandDataControlClipboard(const WaylandDataControlClipboard&) = delete;
  WaylandDataControlClipboard& operator=(const WaylandDataControlClipboard&) = delete;

  std::int64_t change_count() override;
  bool write_text(std::string_view text, bool private_write) override;
  std::optional<ClipboardSnapshot> snapshot(std::chrono::milliseconds patience) override;
  bool restore(const std::vector<ClipboardItem>& items) override;
  std::expected<std::string, std::string> read_text(std::chrono::milliseconds timeout) override;
  bool reaches_unfocused_writes() override;
  std::optional<std::uint64_t> text_handovers() override;

  struct Connection;

 private:
  explicit WaylandDataControlClipboard(std::unique_ptr<Connection> connection);
  bool set(const ClipboardItem& item);
  std::unique_ptr<Connection> connection_;
};

// On a Wayland `session`, the compositor's data control; nothing elsewhere or where it offers none
// (the reason is logged).
std::unique_ptr<WaylandDataControlClipboard> open_wayland_data_control_clipboard(DisplaySession session);

}  // namespace ferrowhistle::platform
