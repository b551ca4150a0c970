#pragma once
// The desktop clipboard through QClipboard. Callable from any thread: the clipboard itself is
// only touched on the GUI thread, and callers elsewhere wait for it (reads of another program's
// clipboard for at most their time-out). The change count counts QClipboard's dataChanged, which
// fires for the program's own writes (before the write returns) and for every other program's.
#include <QObject>

#include <atomic>

#include "platform/clipboard.h"

namespace ferrowhistle::shell {

class QtClipboard final : public QObject, public platform::Clipboard {
  Q_OBJECT

 public:
  // Made on the GUI thread, after the application object.
  QtClipboard();

  std::int64_t change_count() override { return changes_.load(); }
  bool write_text(std::string_view text, bool private_write) override;
  std::optional<platform::ClipboardSnapshot> snapshot() override;
  bool restore(const std::vector<platform::ClipboardItem>& items) override;
  std::expected<std::string, std::string> read_text(std::chrono::milliseconds timeout) override;

 private:
  std::atomic<std::int64_t> changes_{0};
};

}  // namespace ferrowhistle::shell
