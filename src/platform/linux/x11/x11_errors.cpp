/*
 * Replaces Xlib's default error handler, which ends the program, with one for the whole process
 * that keeps the latest error code of each display until `take_error` reads and clears it.
 */
#include "platform/linux/x11/x11_errors.h"

#include <map>
#include <mutex>

namespace ferrowhistle::platform::x11_errors {
namespace {

std::mutex& errors_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<Display*, int>& last_errors() {
  static std::map<Display*, int> errors;
  return errors;
}

int remember(Display* display, XErrorEvent* event) {
  std::lock_guard lock(errors_mutex());
  // A later error overwrites one not yet taken.
  last_errors()[display] = event->error_code;
  return 0;
}

}  // namespace

void install() {
  static std::once_flag once;
  std::call_once(once, [] { XSetErrorHandler(remember); });
}

// Errors arrive asynchronously, so those of queued requests show up only after an XSync.
int take_error(Display* display) {
  std::lock_guard lock(errors_mutex());
  auto& errors = last_errors();
  const auto it = errors.find(display);
  if (it == errors.end()) return 0;
  const int code = it->second;
  errors.erase(it);
  return code;
}

}  // namespace ferrowhistle::platform::x11_errors
