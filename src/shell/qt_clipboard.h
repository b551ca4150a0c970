#pragma once
// The desktop clipboard's text through Qt. Qt's clipboard lives on the GUI thread: a read from any
// other thread is handed there and waited for at most the caller's time-out.
#include "platform/clipboard.h"

namespace ferrowhistle::shell {

class QtClipboard final : public platform::Clipboard {
 public:
  std::optional<std::string> read_text(std::chrono::milliseconds timeout) override;
};

}  // namespace ferrowhistle::shell
