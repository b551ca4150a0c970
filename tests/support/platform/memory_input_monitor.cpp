/*
 * Plays notices queued by test threads on the thread that is inside run(). open() stores the
 * callbacks, run() takes notices off the queue one at a time, and stop() ends the loop, which also
 * drops the callbacks, so open() must succeed again before the next run(). One mutex and one
 * condition variable serve every wait here.
 */
#include "support/platform/memory_input_monitor.h"

#include "util/utf8.h"

namespace ferrowhistle::platform {

using namespace std::chrono_literals;

std::expected<void, std::string> MemoryInputMonitor::open(InputNotices notices) {
  std::unique_lock lock(mutex_);
  // The hold is waited out before the error is looked at, so an error set during the hold still
  // makes this open fail.
  changed_.wait(lock, [this] { return !hold_open_; });
  if (open_error_) return std::unexpected(*open_error_);
  notices_ = std::move(notices);
  stop_requested_ = false;
  ++opens_;
  return {};
}

void MemoryInputMonitor::run() {
  std::unique_lock lock(mutex_);
  running_ = true;
  changed_.notify_all();
  while (true) {
    changed_.wait(lock, [this] { return stop_requested_ || !queue_.empty(); });
    // A stop wins over notices still queued.
    if (stop_requested_) break;
    auto notice = std::move(queue_.front());
    queue_.pop_front();
    // Copied and called without the lock, so a callback can call stop() without blocking on the
    // mutex.
    const InputNotices notices = *notices_;
    lock.unlock();
    notice(notices);
    lock.lock();
    ++delivered_;
    changed_.notify_all();
  }
  // Notices dropped by a stop count as delivered, or their callers would wait forever in
  // deliver(). With queued_ at 5 and delivered_ at 3, two are dropped and delivered_ becomes 5.
  delivered_ += queue_.size();
  queue_.clear();
  running_ = false;
  stop_requested_ = false;
  notices_.reset();
  changed_.notify_all();
}

void MemoryInputMonitor::stop() {
  std::lock_guard lock(mutex_);
  stop_requested_ = true;
  changed_.notify_all();
}

void MemoryInputMonitor::resume() {
  std::lock_guard lock(mutex_);
  ++resumes_;
}

void MemoryInputMonitor::fail_open(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  open_error_ = std::move(error);
}

void MemoryInputMonitor::hold_open(bool hold) {
  std::lock_guard lock(mutex_);
  hold_open_ = hold;
  changed_.notify_all();
}

void MemoryInputMonitor::deliver(std::function<void(const InputNotices&)> notice) {
  std::unique_lock lock(mutex_);
  if (!running_) return;  // nobody watches: the input goes unseen
  queue_.push_back(std::move(notice));
  // The notice's place in the count: the third one queued waits until delivered_ reaches 3. A
  // callback must not call this, as the thread that raises the count would be the one waiting.
  const std::uint64_t mine = ++queued_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return delivered_ >= mine; });
}

// Sends one press per decoded character, so a character of several bytes arrives whole in one
// event.
void MemoryInputMonitor::type(std::string_view text, MonitoredModifiers modifiers) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto decoded = utf8::decode(text, pos);
    press(MonitoredKey::Other, std::string(text.substr(pos, decoded.length)), modifiers);
    pos += decoded.length;
  }
}

void MemoryInputMonitor::press(MonitoredKey key, std::string text, MonitoredModifiers modifiers) {
  deliver([event = MonitoredKeyDown{std::move(text), modifiers, key}](const InputNotices& notices) {
    if (notices.key_down) notices.key_down(event);
  });
}

void MemoryInputMonitor::click() {
  deliver([](const InputNotices& notices) {
    if (notices.mouse_down) notices.mouse_down();
  });
}

void MemoryInputMonitor::change_focus() {
  deliver([](const InputNotices& notices) {
    if (notices.focus_changed) notices.focus_changed();
  });
}

void MemoryInputMonitor::interrupt() {
  deliver([](const InputNotices& notices) {
    if (notices.interrupted) notices.interrupted();
  });
}

bool MemoryInputMonitor::is_open() {
  std::lock_guard lock(mutex_);
  return notices_.has_value();
}

bool MemoryInputMonitor::is_running() {
  std::lock_guard lock(mutex_);
  return running_;
}

int MemoryInputMonitor::opens() {
  std::lock_guard lock(mutex_);
  return opens_;
}

int MemoryInputMonitor::resumes() {
  std::lock_guard lock(mutex_);
  return resumes_;
}

bool MemoryInputMonitor::wait_running() {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, 1s, [this] { return running_; });
}

}  // namespace ferrowhistle::platform
