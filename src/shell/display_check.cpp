#include "shell/display_check.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/log.h"
#include "platform/linux/display_reach.h"

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kLog{"ferrowhistle::shell::display"};

// The platform the toolkit is told to use, empty when it chooses by the session.
std::string_view chosen_platform() {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  const std::string_view platform(chosen != nullptr ? chosen : "");
  return platform.substr(0, platform.find_first_of(";:"));
}

// The display the toolkit opens first: the one its platform names (none for a platform that draws
// without one, such as offscreen), else the session's.
std::optional<platform::DisplaySession> display_to_open(platform::DisplaySession session) {
  const std::string_view platform = chosen_platform();
  if (platform.empty()) return session;
  if (platform == "xcb") return platform::DisplaySession::X11;
  if (platform.starts_with("wayland")) return platform::DisplaySession::Wayland;
  return std::nullopt;
}

[[noreturn]] void end_without_display(const std::string& why) {
  kLog.error("{}", why);
  std::fprintf(stderr, "%s\n", why.c_str());
  std::_Exit(1);
}

}  // namespace

void require_display(platform::DisplaySession session) {
  const auto display = display_to_open(session);
  if (!display) return;
  const auto reached = platform::reach_display(*display, kDisplayDeadline);
  if (reached) return;
  // Chosen by the session alone, a Wayland display that fails leaves the toolkit the X display.
  const char* x_display = std::getenv("DISPLAY");
  if (chosen_platform().empty() && session == platform::DisplaySession::Wayland && x_display != nullptr &&
      *x_display != '\0' && platform::reach_display(platform::DisplaySession::X11, kDisplayDeadline)) {
    return;
  }
  kLog.error("{}", reached.error());
  std::fprintf(stderr, "%s\n", reached.error().c_str());
  std::exit(1);
}

struct DisplayOpeningWatch::Watch {
  std::mutex mutex;
  std::condition_variable ended;
  bool open = false;
};

DisplayOpeningWatch::DisplayOpeningWatch(platform::DisplaySession session, std::chrono::milliseconds deadline) {
  const auto display = display_to_open(session);
  if (!display) return;
  watch_ = std::make_shared<Watch>();
  watcher_ = std::thread([watch = watch_, display = *display, deadline] {
    std::unique_lock lock(watch->mutex);
    if (watch->ended.wait_for(lock, deadline, [&] { return watch->open; })) return;
    end_without_display(fmt::format("The {} did not answer within {} s, so Ferrowhistle cannot show its window.",
                                    platform::display_name(display),
                                    std::chrono::duration_cast<std::chrono::seconds>(deadline).count()));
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
