/*
 * Watches the start from a detached thread that wakes at each deadline, asks the display again and
 * ends the process when it stays silent. The thread and the owner share one Watch, whose mutex
 * guards the open flag and the end callback. Shared ownership keeps it alive for a thread still
 * waiting on an answer after the owner has gone.
 */
#include "shell/display_check.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "core/error_output.h"
#include "core/log.h"
#include "platform/linux/display_reach.h"

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kLog{"ferrowhistle::shell::display"};

// _Exit runs no static destructors or exit handlers, which could wait on a start that is still
// held up.
[[noreturn]] void end_without_display(const std::string& why) {
  kLog.error("{}", why);
  log::say_on_error_output(why);
  std::_Exit(1);
}

}  // namespace

struct DisplayOpeningWatch::Watch {
  std::mutex mutex;
  std::condition_variable ended;
  bool open = false;
  // Taken by whichever comes first: the end of the start, or the program running.
  EndOfStart end;
};

DisplayOpeningWatch::DisplayOpeningWatch(platform::DisplaySession session, EndOfStart end,
                                         std::chrono::milliseconds deadline) {
  const auto display = platform::display_to_open(session);
  // With no display to open there is no thread, and opened() finds a null watch and returns.
  if (!display) return;
  watch_ = std::make_shared<Watch>();
  watch_->end = std::move(end);
  // Never waited for: a question to a display that does not answer keeps it, and the program runs
  // on without it once it is open.
  std::thread([watch = watch_, display = *display, deadline] {
    std::unique_lock lock(watch->mutex);
    // The flag is tested before the first wait, so an opened() that comes before this thread has
    // the lock still ends it.
    for (int waited = 1; !watch->ended.wait_for(lock, deadline, [&] { return watch->open; }); ++waited) {
      // Released while asking, or opened() would block for as long as the display stays silent.
      lock.unlock();
      const auto answers = platform::reach_display(display, platform::kDisplayDeadline);
      lock.lock();
      // The start may have finished during the question; the answer then no longer matters.
      if (watch->open) return;
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline).count();
      if (answers) {
        kLog.warn("The start has not finished after {} s; the {} answers, so it goes on", waited * seconds,
                  platform::display_name(display));
        continue;
      }
      const EndOfStart ending = std::move(watch->end);
      lock.unlock();
      const std::string sentence =
          fmt::format("The {} did not answer within {} s, so Ferrowhistle cannot show its window.",
                      platform::display_name(display), seconds);
      end_without_display(ending ? ending(sentence) : sentence);
    }
  }).detach();
}

DisplayOpeningWatch::~DisplayOpeningWatch() { opened(); }

void DisplayOpeningWatch::opened() {
  if (!watch_) return;
  // Declared outside the locked block, so whatever the callback holds is destroyed after the mutex
  // is released.
  EndOfStart end;
  {
    const std::lock_guard lock(watch_->mutex);
    watch_->open = true;
    end = std::move(watch_->end);
  }
  watch_->ended.notify_all();
}

}  // namespace ferrowhistle::shell
