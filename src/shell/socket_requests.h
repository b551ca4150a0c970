#pragma once
// The running program's socket's requests from the moment it reads them, before the window and the
// pages exist. A press of the recording toggle joins the presses of every route that the start
// holds (and is told what it did); a request for a window waits for the windows. Nothing here waits
// on the listener's thread.
#include <functional>
#include <memory>
#include <mutex>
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

 private:
  std::shared_ptr<dictation::StartupPresses> presses_;
  std::mutex mutex_;
  std::function<void(std::shared_ptr<ClientRequest>)> show_;
  std::vector<std::shared_ptr<ClientRequest>> waiting_for_windows_;
};

}  // namespace ferrowhistle::shell
