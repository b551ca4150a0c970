#pragma once
// The clipboard through the desktop portal, within the remote desktop session the paste keys use
// (GNOME offers it there): the desktop lets that session set and read the clipboard without the
// focus. Until the desktop has enabled it with the session (or once the session ends) the
// program's other clipboard serves instead.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace ferrowhistle::platform {

class PortalBus;

// What the session and the desktop's signals know of the clipboard; shared by the session that
// asks for it and the clipboard that uses it.
struct PortalClipboardShare {
  std::atomic<bool> enabled{false};
  std::atomic<std::int64_t> changes{0};
  std::mutex mutex;
  std::string session;             // the remote desktop session's path
  std::vector<std::string> types;  // the clipboard's types, as last announced
  bool ours = false;               // the session put the clipboard's content there
  ClipboardItem item;              // and this is it
  int own_announcements_due = 0;   // the session's own settings, counted when made
  // The texts of the session's content that programs pasted: the desktop asks the session for the
  // data of each paste.
  std::atomic<std::uint64_t> text_handovers{0};
};

// Asks the desktop for the clipboard within `session` (before the session starts) and serves
// its signals; false when the portal offers no clipboard.
bool request_portal_clipboard(PortalBus& bus, const std::string& session,
                              const std::shared_ptr<PortalClipboardShare>& share);

class PortalClipboard final : public Clipboard {
 public:
  PortalClipboard(std::shared_ptr<PortalBus> bus, std::shared_ptr<PortalClipboardShare> share,
                  std::unique_ptr<Clipboard> otherwise);

  std::int64_t change_count() override;
  bool write_text(std::string_view text, bool private_write) override;
  std::optional<ClipboardSnapshot> snapshot(std::chrono::milliseconds patience) override;
  bool restore(const std::vector<ClipboardItem>& items) override;
  std::expected<std::string, std::string> read_text(std::chrono::milliseconds timeout) override;
  bool reaches_unfocused_writes() override;
  std::optional<std::uint64_t> text_handovers() override;

 private:
  bool set(const ClipboardItem& item);
  std::optional<std::string> read_type(const std::string& type, std::chrono::steady_clock::time_point deadline,
                                       std::size_t most = std::numeric_limits<std::size_t>::max());

  std::shared_ptr<PortalBus> bus_;
  std::shared_ptr<PortalClipboardShare> share_;
  std::unique_ptr<Clipboard> otherwise_;
};

}  // namespace ferrowhistle::platform
