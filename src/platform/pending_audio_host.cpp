/*
 * Runs the sound system's set-up on a detached thread and lets callers wait for its result up to
 * one fixed instant. A second detached thread logs a warning if that instant passes unanswered.
 * Both threads and the object own the shared state jointly, so a set-up that finishes after
 * destruction still has somewhere to write. The audio calls go through host() and either forward
 * to the real host or give a fallback.
 */
#include "platform/pending_audio_host.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "core/log.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::audio"};

long long milliseconds_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

}  // namespace

// Shared with the set-up's thread, which may outlive the program's use of the host.
struct PendingAudioHost::Shared {
  // This and the deadline are written before either thread starts and only read afterwards, so
  // they are read without the mutex.
  std::chrono::steady_clock::time_point asked;
  std::chrono::steady_clock::time_point deadline;
  std::mutex mutex;
  std::condition_variable answered;
  // Empty while the set-up runs, then either a host or an error. It is written once, under the
  // mutex.
  std::optional<std::expected<std::shared_ptr<AudioInputHost>, std::string>> result;
  bool abandoned = false;  // the program no longer asks: nothing to say at the deadline

  std::string late_text() const {
    // Dividing by 1000.0 keeps fractions and {:g} drops trailing zeros: 10000 ms reads "10 s",
    // 1500 ms reads "1.5 s".
    return fmt::format("The sound system did not answer within {:g} s.",
                       milliseconds_between(asked, deadline) / 1000.0);
  }
};

PendingAudioHost::PendingAudioHost(SetUp set_up, std::chrono::milliseconds deadline)
    : shared_(std::make_shared<Shared>()) {
  shared_->asked = std::chrono::steady_clock::now();
  shared_->deadline = shared_->asked + deadline;
  // Neither thread is ever waited for: the set-up may never return.
  std::thread([shared = shared_, set_up = std::move(set_up)] {
    // Runs without the mutex; holding it here would keep waiters from returning at their deadline.
    auto result = set_up();
    const auto came = std::chrono::steady_clock::now();
    if (result) {
      kLog.info("The sound system came up in {} ms{}", milliseconds_between(shared->asked, came),
                came > shared->deadline ? ", after its deadline: recording works from now on" : "");
    } else {
      kLog.warn("audio input unavailable: {}", result.error());
    }
    std::lock_guard lock(shared->mutex);
    // Moved only after the logging above, which still reads the error from the local result.
    shared->result = std::move(result);
    shared->answered.notify_all();
  }).detach();
  std::thread([shared = shared_] {
    std::unique_lock lock(shared->mutex);
    // True means an answer came or the owner is gone, so there is nothing to warn about; false
    // means the deadline passed with neither.
    if (shared->answered.wait_until(lock, shared->deadline, [&] { return shared->result || shared->abandoned; }))
      return;
    kLog.warn("{} Recording waits for it; nothing else does.", shared->late_text());
  }).detach();
}

PendingAudioHost::~PendingAudioHost() {
  // The flag is set under the mutex so that the watching thread cannot miss the wake-up between
  // testing its condition and going to sleep.
  std::lock_guard lock(shared_->mutex);
  shared_->abandoned = true;
  shared_->answered.notify_all();
}

std::shared_ptr<AudioInputHost> PendingAudioHost::host() const {
  std::unique_lock lock(shared_->mutex);
  // The deadline is a point in time, not a span per call: once it has passed, this tests the
  // result and returns without sleeping. A host that comes up late is therefore still found by the
  // next call.
  shared_->answered.wait_until(lock, shared_->deadline, [&] { return shared_->result.has_value(); });
  // The first test asks whether an answer came, the second whether that answer is a host rather
  // than an error.
  if (!shared_->result || !*shared_->result) return nullptr;
  return **shared_->result;
}

std::string PendingAudioHost::failure() const {
  std::unique_lock lock(shared_->mutex);
  shared_->answered.wait_until(lock, shared_->deadline, [&] { return shared_->result.has_value(); });
  if (!shared_->result) return shared_->late_text();
  return *shared_->result ? std::string() : shared_->result->error();
}

std::string PendingAudioHost::name() const {
  const auto up = host();
  return up ? up->name() : "none";
}

std::expected<std::vector<std::shared_ptr<AudioInputDevice>>, std::string> PendingAudioHost::input_devices() const {
  if (const auto up = host()) return up->input_devices();
  // host() has already waited for an answer or the deadline, so failure() adds no second wait.
  return std::unexpected(failure());
}

std::shared_ptr<AudioInputDevice> PendingAudioHost::default_input_device() const {
  const auto up = host();
  return up ? up->default_input_device() : nullptr;
}

void PendingAudioHost::rescan() const {
  if (const auto up = host()) up->rescan();
}

std::optional<std::string> PendingAudioHost::unavailable() const {
  if (const auto up = host()) return up->unavailable();
  return failure();
}

}  // namespace ferrowhistle::platform
