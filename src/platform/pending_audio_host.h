#pragma once
// The sound system as it comes up beside the program's start. Its set-up runs on a thread of its
// own and may never end (a sound server that accepts a connection and never answers): nothing at
// start waits for it, what needs a microphone waits for it at most until the deadline, and then
// hears that the sound system did not answer, until it does. The log says which.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/audio_input.h"

namespace ferrowhistle::platform {

class PendingAudioHost final : public AudioInputHost {
 public:
  using SetUp = std::function<std::expected<std::shared_ptr<AudioInputHost>, std::string>()>;

  // Starts `set_up` at once; the deadline runs from now.
  PendingAudioHost(SetUp set_up, std::chrono::milliseconds deadline);
  ~PendingAudioHost() override;

  // The host once it came up; nullptr when its set-up failed or it had not answered by the deadline
  // (waits until then at most).
  std::shared_ptr<AudioInputHost> host() const;
  // "The sound system did not answer within 10 s." or the set-up's own error; empty once up.
  std::string failure() const;

  std::string name() const override;
  std::expected<std::vector<std::shared_ptr<AudioInputDevice>>, std::string> input_devices() const override;
  std::shared_ptr<AudioInputDevice> default_input_device() const override;
  void rescan() const override;
  std::optional<std::string> unavailable() const override;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace ferrowhistle::platform
