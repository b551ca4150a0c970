#pragma once
// The desktop clipboard through QClipboard. Callable from any thread: the clipboard itself is
// only touched on the GUI thread, and callers elsewhere wait for it (reads of another program's
// clipboard for at most their time-out). The change count counts QClipboard's dataChanged, which
// fires for the program's own writes (before the write returns) and for every other program's.
// On a native Wayland connection the compositor hands other programs this program's clipboard
// only while one of its windows has the focus: there a write without the focus is refused rather
// than reported as done. Every program that takes the text of what this one put there is counted.
// On X11 another program's clipboard is read on a connection of its own, off the GUI thread, within
// the reader's deadline and the snapshot's bound: Qt's own read holds the GUI thread while an
// owner is silent (and answers a silent owner as an empty clipboard), and takes a type whole before
// any bound applies.
#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/clipboard.h"

namespace ferrowhistle::shell {

class QtClipboard final : public QObject, public platform::Clipboard {
  Q_OBJECT

 public:
  // Made on the GUI thread, after the application object.
  explicit QtClipboard(bool writes_need_focus = false);

  std::int64_t change_count() override { return changes_.load(); }
  bool write_text(std::string_view text, bool private_write) override;
  std::optional<platform::ClipboardSnapshot> snapshot(std::chrono::milliseconds patience) override;
  bool restore(const std::vector<platform::ClipboardItem>& items) override;
  std::expected<std::string, std::string> read_text(std::chrono::milliseconds timeout) override;
  bool reaches_unfocused_writes() override { return !writes_need_focus_; }
  std::optional<std::uint64_t> text_handovers() override { return handovers_->count.load(); }

  struct Handovers {
    std::atomic<std::uint64_t> count{0};
    // Set while the program reads its own clipboard, which is no handover.
    std::atomic<bool> own_read{false};
  };

 private:
  std::atomic<std::int64_t> changes_{0};
  std::shared_ptr<Handovers> handovers_ = std::make_shared<Handovers>();
  // On the GUI thread, once Qt took the clipboard: the window it owns it with.
  void note_own_window();

  const bool writes_need_focus_;
  const bool on_x11_;
  // The window Qt owns the X11 clipboard with, once this program wrote it; 0 before.
  std::atomic<std::uint32_t> own_window_{0};
};

}  // namespace ferrowhistle::shell
