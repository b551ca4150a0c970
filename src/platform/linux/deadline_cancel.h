#pragma once
// A GLib cancellable that cancels itself once its time is up, for library calls that take one but
// no deadline: a desktop service that takes the call and never answers holds its caller no longer.
#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/linux/glib_handles.h"

namespace ferrowhistle::platform {

class DeadlineCancel {
 public:
  explicit DeadlineCancel(std::chrono::milliseconds limit);
  // Ends the watch at once when the call finished in time.
  ~DeadlineCancel();
  DeadlineCancel(const DeadlineCancel&) = delete;
  DeadlineCancel& operator=(const DeadlineCancel&) = delete;

  GCancellable* get() const { return cancellable_.get(); }
  // Whether the time ran out (the call was cancelled for it).
  bool ran_out() const { return g_cancellable_is_cancelled(cancellable_.get()) != FALSE; }

 private:
  glib::Object<GCancellable> cancellable_;
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  std::thread watch_;
};

}  // namespace ferrowhistle::platform
