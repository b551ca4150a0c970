#pragma once
// The running program's socket's requests from the moment it reads them, before the window and the
// pages exist. A press of the recording toggle joins the presses of every route that the start
// holds (and is told what it did); a request for a window waits for the windows. A start that ends
// before the program runs tells each of them why. Nothing here waits on the listener's thread.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/single_instance.h"

namespace ferrowhistle::dictation {
class StartupPresses;
}

namespace ferrowhistle::shell {

class SocketRequests {
 public:
  explicit SocketRequests(std::shared_ptr<dictation::StartupPresses> presses) : presses_(std::move(presses)) {}

  // The listener's handler, on its thread; returns at once.
  void request(std::shared_ptr<ClientRequest> request);
  // The windows exist: `show` runs a window request (on the window thread) and answers it.
  void windows_ready(std::function<void(std::shared_ptr<ClientRequest>)> show);
  // The start ends before the program runs: every request not answered yet, and every later one, is
  // told `sentence`.
  void end_start(const std::string& sentence);

 private:
  std::shared_ptr<dictation::StartupPresses> presses_;
  std::mutex mutex_;
  std::function<void(std::shared_ptr<ClientRequest>)> show_;
  std::vector<std::shared_ptr<ClientRequest>> waiting_for_windows_;
  // Presses handed on, which may not have been answered yet.
  std::vector<std::weak_ptr<ClientRequest>> pressed_;
  std::optional<std::string> ended_;
};

}  // namespace ferrowhistle::shell
