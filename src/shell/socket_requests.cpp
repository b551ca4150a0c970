/*
 * Routes each request read from the instance socket by how far the start has come: after
 * end_start() it is told the ending sentence, a recording toggle goes to the shared presses, and a
 * window request is shown or parked until windows_ready(). One mutex guards that state. Answers,
 * presses and shows run after it is released, so they may call back into this object without
 * deadlock.
 */
#include "shell/socket_requests.h"

#include <utility>
#include <vector>

#include "services/dictation/startup_presses.h"
#include "services/dictation/take_presses.h"

namespace ferrowhistle::shell {

namespace {

platform::InstanceAnswer told_why(const std::string& sentence) { return {platform::Outcome::NotDone, sentence}; }

}  // namespace

void SocketRequests::request(std::shared_ptr<ClientRequest> request) {
  const bool press = request->request() == InstanceRequest::ToggleRecording;
  std::optional<std::string> ended;
  std::function<void(std::shared_ptr<ClientRequest>)> show;
  {
    const std::lock_guard lock(mutex_);
    ended = ended_;
    if (!ended && press) {
      // Held weakly, so the list keeps no finished request alive; expired entries go at the next
      // press, which stops it growing.
      std::erase_if(pressed_, [](const std::weak_ptr<ClientRequest>& one) { return one.expired(); });
      pressed_.push_back(request);
    } else if (!ended) {
      if (!show_) {
        waiting_for_windows_.push_back(std::move(request));
        return;
      }
      show = show_;
    }
  }
  if (ended) {
    request->answer(told_why(*ended));
    return;
  }
  if (press) {
    presses_->press(PressReply{
        .still_wanted = [request] { return request->still_wanted(); },
        .tell = [request](const PressOutcome& outcome) { request->answer(outcome); },
    });
    return;
  }
  show(std::move(request));
}

void SocketRequests::windows_ready(std::function<void(std::shared_ptr<ClientRequest>)> show) {
  std::vector<std::shared_ptr<ClientRequest>> waiting;
  {
    const std::lock_guard lock(mutex_);
    // Set and emptied under one lock: a request is either in the taken list or finds show_ set, so
    // none stays parked.
    show_ = show;
    waiting = std::exchange(waiting_for_windows_, {});
  }
  for (auto& request : waiting) show(std::move(request));
}

void SocketRequests::end_start(const std::string& sentence) {
  std::vector<std::shared_ptr<ClientRequest>> waiting;
  {
    const std::lock_guard lock(mutex_);
    ended_ = sentence;
    waiting = std::exchange(waiting_for_windows_, {});
    for (const auto& press : std::exchange(pressed_, {})) {
      if (auto still = press.lock()) waiting.push_back(std::move(still));
    }
  }
  // A press answered already is left as it was told.
  for (const auto& request : waiting) request->answer(told_why(sentence));
}

}  // namespace ferrowhistle::shell
