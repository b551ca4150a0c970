#pragma once
// The toolkit opening the display, watched. Whether the display answers at all is asked before
// (platform/linux/display_reach.h): the toolkit aborts without one and waits for ever on one that
// never answers, before the log or the user hears anything.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/display_session.h"

namespace ferrowhistle::shell {

// The toolkit opening the display that answered the start's question, watched: a display
// that answered it and then fell silent would hold the start for ever, so past the deadline the
// program says so in the log and on stderr and ends with status 1 (letting go of the one-instance
// lock). A take pressed for meanwhile is kept first: `keep_take` is given the sentence and answers
// it with what became of the take. The watch ends when this is destroyed, the display open.
inline constexpr std::chrono::seconds kDisplayOpeningDeadline{30};
using KeepTakeAtEnd = std::function<std::string(const std::string& sentence)>;
class DisplayOpeningWatch {
 public:
  DisplayOpeningWatch(platform::DisplaySession session, KeepTakeAtEnd keep_take,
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
