#include "services/dictation/startup_presses.h"

#include <utility>
#include <vector>

#include "core/log.h"
#include "platform/paths.h"
#include "services/audio/microphone.h"
#include "services/dictation/keep_take.h"
#include "services/dictation/recording.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::dictation::startup_presses"};

}  // namespace

StartupPresses::StartupPresses(EarlyTake::AudioHost audio)
    : StartupPresses(audio::CaptureTarget::fresh(kDefaultSampleRate), std::move(audio)) {}

StartupPresses::StartupPresses(audio::CaptureTarget target, EarlyTake::AudioHost audio)
    : early_(std::move(target), std::move(audio)) {}

StartupPresses::~StartupPresses() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void StartupPresses::press(std::optional<PressReply> reply) {
  if (hold(reply)) return;
  TakePresses* presses = nullptr;
  {
    const std::lock_guard lock(mutex_);
    presses = take_presses_;
  }
  // Held no more: it enters the take's presses past this front.
  presses->press_past_front(std::move(reply));
}

bool StartupPresses::hold(std::optional<PressReply>& reply) {
  const std::lock_guard lock(mutex_);
  // Before the take path took over, and behind the presses still waiting for theirs.
  if (take_presses_ != nullptr && jobs_.empty()) return false;
  queue_locked([this, reply = std::move(reply)] { run_held(reply); });
  return true;
}

bool StartupPresses::holds_presses() {
  const std::lock_guard lock(mutex_);
  return take_presses_ == nullptr || !jobs_.empty();
}

void StartupPresses::run_held(const std::optional<PressReply>& reply) {
  TakePresses* presses = nullptr;
  {
    const std::lock_guard lock(mutex_);
    presses = take_presses_;
  }
  // Queued behind the hand-over: it runs in turn (none counts as a bounce of another).
  if (presses != nullptr) {
    presses->press_in_turn(reply);
    return;
  }
  // Its client gave up while it waited for the presses before it (a microphone slow to open).
  if (reply && reply->still_wanted && !reply->still_wanted()) {
    kLog.warn("[Hotkey] Dropped a press made while Ferrowhistle starts: nobody waits for it any more");
    return;
  }
  const PressOutcome outcome = early_.press();
  if (reply && reply->tell) reply->tell(outcome);
}

std::string StartupPresses::keep_recorded_at_end(const std::string& sentence) {
  const audio::CaptureTarget& target = early_.target();
  const std::vector<float> samples = *target.audio_buffer->lock();
  return keep_untranscribed_samples(samples, target.sample_rate->get(), sentence, "the start ended before the take",
                                    KeepFolders{platform::paths::app_data_folder(), std::nullopt});
}

void StartupPresses::take_path_ready(TakePresses& presses, audio::Microphone& microphone) {
  const std::lock_guard lock(mutex_);
  queue_locked([this, &presses, &microphone] { hand_over(presses, microphone); });
}

void StartupPresses::hand_over(TakePresses& presses, audio::Microphone& microphone) {
  presses.adopt(early_.hand_over_to(microphone));
  const std::lock_guard lock(mutex_);
  take_presses_ = &presses;
}

void StartupPresses::queue_locked(std::function<void()> job) {
  jobs_.push_back(std::move(job));
  if (!worker_.joinable()) worker_ = std::thread([this] { run_queue(); });
  queued_.notify_one();
}

void StartupPresses::run_queue() {
  std::unique_lock lock(mutex_);
  while (true) {
    queued_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    auto job = std::move(jobs_.front());
    lock.unlock();
    job();
    lock.lock();
    // Taken off only once done: a press that comes meanwhile queues behind it.
    jobs_.pop_front();
  }
}

}  // namespace ferrowhistle::dictation
