/*
 * Answers recording presses from the socket before the usual take path is ready, and parks window
 * requests until the windows are. Early presses run one at a time on a worker thread, first
 * against early_. The queued hand_over() job then passes what early_ holds to the microphone and
 * sets shortcut_, and later presses go through the RecordingShortcut. A press skips the queue only
 * when shortcut_ is set and no job is left, which keeps presses in the order they came.
 */
#include "shell/startup_presses.h"

#include <utility>

#include "services/audio/microphone.h"
#include "services/dictation/recording.h"
#include "services/dictation/stop_take.h"
#include "services/shortcuts/recording_shortcut.h"

namespace ferrowhistle::shell {
namespace {

platform::InstanceAnswer answer_of(const PressOutcome& outcome) {
  switch (outcome.kind) {
    case PressOutcome::Kind::Started:
      return {platform::Outcome::RecordingStarted, {}};
    case PressOutcome::Kind::Stopped:
      return {platform::Outcome::RecordingStopped, {}};
    case PressOutcome::Kind::NotDone:
      break;
  }
  return {platform::Outcome::NotDone, outcome.reason};
}

platform::InstanceAnswer answer_of(const std::expected<dictation::EarlyTake::Pressed, std::string>& pressed) {
  if (!pressed) return {platform::Outcome::NotDone, pressed.error()};
  switch (*pressed) {
    case dictation::EarlyTake::Pressed::Started:
      return {platform::Outcome::RecordingStarted, {}};
    case dictation::EarlyTake::Pressed::Stopped:
      return {platform::Outcome::RecordingStopped, {}};
    case dictation::EarlyTake::Pressed::NothingRecorded:
      break;
  }
  return {platform::Outcome::NotDone, std::string(dictation::kNothingRecordedText)};
}

audio::CaptureTarget fresh_capture_target() {
  return {std::make_shared<Guarded<std::vector<float>>>(), std::make_shared<Guarded<bool>>(false),
          std::make_shared<Guarded<std::uint32_t>>(dictation::kDefaultSampleRate)};
}

}  // namespace

StartupPresses::StartupPresses(dictation::EarlyTake::AudioHost audio)
    : early_(fresh_capture_target(), std::move(audio)) {}

StartupPresses::~StartupPresses() {
  {
    const std::lock_guard lock(mutex_);
    // The worker returns only once jobs_ is empty, so jobs still queued run before the join ends,
    // and whatever they refer to must live until then.
    stopping_ = true;
  }
  queued_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void StartupPresses::request(std::shared_ptr<ClientRequest> request) {
  if (request->request() == InstanceRequest::ToggleRecording) {
    press(request);
    return;
  }
  std::function<void(std::shared_ptr<ClientRequest>)> show;
  {
    const std::lock_guard lock(mutex_);
    if (!show_) {
      waiting_for_windows_.push_back(std::move(request));
      return;
    }
    show = show_;
  }
  show(std::move(request));
}

void StartupPresses::press(const std::shared_ptr<ClientRequest>& request) {
  RecordingShortcut* shortcut = nullptr;
  {
    const std::lock_guard lock(mutex_);
    // Before the take path took over, and behind the presses still waiting for theirs.
    if (shortcut_ == nullptr || !jobs_.empty()) {
      queue_locked([this, request] { early_press(request); });
      return;
    }
    shortcut = shortcut_;
  }
  press_shortcut(*shortcut, request);
}

void StartupPresses::early_press(const std::shared_ptr<ClientRequest>& request) {
  // Its client gave up while it waited for the presses before it (a microphone slow to open).
  if (!request->still_wanted()) {
    request->drop();
    return;
  }
  RecordingShortcut* shortcut = nullptr;
  {
    // Read again when the job runs: a hand-over queued ahead of this press may have set shortcut_
    // since it was queued.
    const std::lock_guard lock(mutex_);
    shortcut = shortcut_;
  }
  if (shortcut != nullptr) {
    press_shortcut(*shortcut, request);
    return;
  }
  // Needs no lock: once constructed, early_ is used only by jobs, and those all run on the worker.
  request->answer(answer_of(early_.press()));
}

void StartupPresses::press_shortcut(RecordingShortcut& shortcut, const std::shared_ptr<ClientRequest>& request) {
  shortcut.press(PressReply{
      .still_wanted = [request] { return request->still_wanted(); },
      .tell = [request](const PressOutcome& outcome) { request->answer(answer_of(outcome)); },
  });
}

void StartupPresses::windows_ready(std::function<void(std::shared_ptr<ClientRequest>)> show) {
  std::vector<std::shared_ptr<ClientRequest>> waiting;
  {
    const std::lock_guard lock(mutex_);
    show_ = show;
    waiting = std::exchange(waiting_for_windows_, {});
  }
  for (auto& request : waiting) show(std::move(request));
}

void StartupPresses::take_path_ready(RecordingShortcut& shortcut, audio::Microphone& microphone) {
  const std::lock_guard lock(mutex_);
  // Queued instead of run here, so that presses which came earlier still reach early_ before it is
  // handed over. Both references must stay valid until the job has run.
  queue_locked([this, &shortcut, &microphone] { hand_over(shortcut, microphone); });
}

void StartupPresses::hand_over(RecordingShortcut& shortcut, audio::Microphone& microphone) {
  const auto handed = early_.hand_over_to(microphone);
  {
    const std::lock_guard lock(mutex_);
    // Set while this job is still at the front of jobs_: a press arriving now finds the queue not
    // empty and waits behind it, so the shortcut hears take_path_ready() before any press sent
    // from here.
    shortcut_ = &shortcut;
  }
  switch (handed) {
    case dictation::EarlyTake::Handed::Recording:
      shortcut.take_path_ready(EarlyRecording::Recording);
      return;
    case dictation::EarlyTake::Handed::Stopped:
      shortcut.take_path_ready(EarlyRecording::Stopped);
      return;
    case dictation::EarlyTake::Handed::Nothing:
      break;
  }
  shortcut.take_path_ready();
}

void StartupPresses::queue_locked(std::function<void()> job) {
  jobs_.push_back(std::move(job));
  // The caller holds mutex_. The first job starts the thread, which waits for that mutex before it
  // looks at the queue.
  if (!worker_.joinable()) worker_ = std::thread([this] { run_queue(); });
  queued_.notify_one();
}

void StartupPresses::run_queue() {
  std::unique_lock lock(mutex_);
  while (true) {
    queued_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    // Moves the function out but leaves its slot in front. With one job running and a press
    // arriving, jobs_ holds two, so the press runs second even if shortcut_ is already set.
    auto job = std::move(jobs_.front());
    lock.unlock();
    job();
    lock.lock();
    // Taken off only once done: a press that comes meanwhile queues behind it.
    jobs_.pop_front();
  }
}

}  // namespace ferrowhistle::shell
