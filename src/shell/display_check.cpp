#include "shell/display_check.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "core/error_output.h"
#include "core/log.h"
#include "platform/linux/display_reach.h"

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kLog{"ferrowhistle::shell::display"};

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
};

DisplayOpeningWatch::DisplayOpeningWatch(platform::DisplaySession session, KeepTakeAtEnd keep_take,
                                         std::chrono::milliseconds deadline) {
  const auto display = platform::display_to_open(session);
  if (!display) return;
  watch_ = std::make_shared<Watch>();
  watcher_ = std::thread([watch = watch_, display = *display, deadline, keep_take = std::move(keep_take)] {
    std::unique_lock lock(watch->mutex);
    if (watch->ended.wait_for(lock, deadline, [&] { return watch->open; })) return;
    const std::string sentence = fmt::format(
        "The {} did not answer within {} s, so Ferrowhistle cannot show its window.", platform::display_name(display),
        std::chrono::duration_cast<std::chrono::seconds>(deadline).count());
    end_without_display(keep_take ? keep_take(sentence) : sentence);
  });
}

DisplayOpeningWatch::~DisplayOpeningWatch() {
  if (!watch_) return;
  {
    std::lock_guard lock(watch_->mutex);
    watch_->open = true;
  }
  watch_->ended.notify_all();
  watcher_.join();
}

}  // namespace ferrowhistle::shell
