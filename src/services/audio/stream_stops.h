#pragma once
// The microphone's stream stopping by itself (its device pulled out, its sound server ended) as the
// take recording through it hears of it: the capture tells it from the stream's thread, the take's
// stop reads whether it happened while the take recorded, and what the dictation area hooks on it
// ends that take at once.
#include <functional>
#include <mutex>

namespace ferrowhistle::audio {

class StreamStops {
 public:
  // From the stream's thread, which must not wait here: `during_take` when a take recorded.
  void stopped(bool during_take);
  // At a take's start: nothing has stopped during it yet.
  void take_started();
  // Whether the stream stopped while the take since the last take_started() recorded.
  bool stopped_during_take() const;
  // Called on the stream's thread when it stops during a take; it must not wait for the capture.
  // Cleared with an empty one, which waits for a call under way.
  void when_stopped_during_take(std::function<void()> end_take);

 private:
  mutable std::mutex mutex_;
  bool stopped_during_take_ = false;
  std::function<void()> end_take_;
};

}  // namespace ferrowhistle::audio
