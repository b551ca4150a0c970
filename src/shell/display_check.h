#pragma once
// The display the window toolkit is about to open, asked first: without one the toolkit ends the
// process with an abort, and on one that never answers it waits for ever, before the log or the
// user hears anything.
#include <chrono>
#include <memory>
#include <thread>

#include "platform/display_session.h"

namespace ferrowhistle::shell {

inline constexpr std::chrono::seconds kDisplayDeadline{10};

// Returns when the toolkit draws without a display (an offscreen platform chosen for it) or the
// display answers; otherwise says why in the log and on stderr and ends the program with status 1.
void require_display(platform::DisplaySession session);

// The toolkit opening the display that answered require_display's question, watched: a display
// that answered it and then fell silent would hold the start for ever, so past the deadline the
// program says so in the log and on stderr and ends with status 1 (letting go of the one-instance
// lock). The watch ends when this is destroyed, the display open.
inline constexpr std::chrono::seconds kDisplayOpeningDeadline{30};
class DisplayOpeningWatch {
 public:
  explicit DisplayOpeningWatch(platform::DisplaySession session,
                               std::chrono::milliseconds deadline = kDisplayOpeningDeadline);
  ~DisplayOpeningWatch();
  DisplayOpeningWatch(const DisplayOpeningWatch&) = delete;
  DisplayOpeningWatch& operator=(const DisplayOpeningWatch&) = delete;

 private:
  struct Watch;
  std::shared_ptr<Watch> watch_;
  std::thread watcher_;
};

}  // namespace ferrowhistle::shell
