#pragma once
// The program's start on the display, watched. Whether the display answers at all is asked before
// (platform/linux/display_reach.h): the toolkit aborts without one and waits for ever on one that
// never answers, before the log or the user hears anything.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/display_session.h"

namespace ferrowhistle::shell {

// The start from the toolkit's opening of the display that answered the start's question until the
// program runs, watched: that display can still fall silent, for the toolkit's connection or for
// any later one the start opens (its shortcuts', its keys'), and would hold the start for ever.
// Past the deadline the display is asked again, on a connection of its own within the display's
// deadline: one that answers leaves a slow start to go on (and is asked again after each deadline);
// one that does not ends the program with status 1 (letting go of the one-instance lock), said in
// the log and on stderr. `end` is given the sentence first: it keeps what the presses recorded
// meanwhile and tells whoever waits, and answers the sentence with what became of the take.
inline constexpr std::chrono::seconds kDisplayOpeningDeadline{30};
using EndOfStart = std::function<std::string(const std::string& sentence)>;
class DisplayOpeningWatch {
 public:
  DisplayOpeningWatch(platform::DisplaySession session, EndOfStart end,
                      std::chrono::milliseconds deadline = kDisplayOpeningDeadline);
  // Ends the watch as opened() does.
  ~DisplayOpeningWatch();
  DisplayOpeningWatch(const DisplayOpeningWatch&) = delete;
  DisplayOpeningWatch& operator=(const DisplayOpeningWatch&) = delete;

  // The program runs: the watch ends, without waiting for a question to the display under way.
  void opened();

 private:
  struct Watch;
  std::shared_ptr<Watch> watch_;
};

}  // namespace ferrowhistle::shell
