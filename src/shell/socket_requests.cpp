#include "shell/socket_requests.h"

#include <utility>

#include "services/dictation/startup_presses.h"
#include "services/dictation/take_presses.h"

namespace ferrowhistle::shell {

void SocketRequests::request(std::shared_ptr<ClientRequest> request) {
  if (request->request() == InstanceRequest::ToggleRecording) {
    presses_->press(PressReply{
        .still_wanted = [request] { return request->still_wanted(); },
        .tell = [request](const PressOutcome& outcome) { request->answer(outcome); },
    });
    return;
  }
  std::function<void(std::shared_ptr<ClientRequest>)> show;
  {
    const std::lock_guard lock(mutex_);
    if (!show_) {
      waiting_for_windows_.push_back(std::move(request));
      return;
    }
    show = show_;
  }
  show(std::move(request));
}

void SocketRequests::windows_ready(std::function<void(std::shared_ptr<ClientRequest>)> show) {
  std::vector<std::shared_ptr<ClientRequest>> waiting;
  {
    const std::lock_guard lock(mutex_);
    show_ = show;
    waiting = std::exchange(waiting_for_windows_, {});
  }
  for (auto& request : waiting) show(std::move(request));
}

}  // namespace ferrowhistle::shell
