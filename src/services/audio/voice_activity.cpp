/*
 * Judges 10 ms frames of PCM as speech or not through WebRTC's audio processing module. create()
 * sets the module up and gives nothing if a step fails; the rate chosen afterwards decides the
 * frame length that process() accepts. Each accepted frame is copied into one reused AudioFrame,
 * run through the module, and its verdict read back.
 */
#include "services/audio/voice_activity.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>

namespace ferrowhistle::audio {
namespace {

// The module's likelihood is the inverse of the detector's aggressiveness: the highest
// likelihood of declaring speech is the least aggressive mode.
constexpr webrtc::VoiceDetection::Likelihood kLikelihoodForMode[] = {
    webrtc::VoiceDetection::kHighLikelihood,
    webrtc::VoiceDetection::kModerateLikelihood,
    webrtc::VoiceDetection::kLowLikelihood,
    webrtc::VoiceDetection::kVeryLowLikelihood,
};

}  // namespace

std::unique_ptr<VoiceActivityDetector> VoiceActivityDetector::create() {
  webrtc::Config config;
  // Only voice detection runs; the adaptive gain control it would otherwise bring stays off.
  config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
  std::unique_ptr<webrtc::AudioProcessing> module(webrtc::AudioProcessing::Create(config));
  if (!module) return nullptr;
  webrtc::VoiceDetection* detection = module->voice_detection();
  if (detection->Enable(true) != webrtc::AudioProcessing::kNoError ||
      detection->set_frame_size_ms(10) != webrtc::AudioProcessing::kNoError ||
      detection->set_likelihood(kLikelihoodForMode[0]) != webrtc::AudioProcessing::kNoError) {
    return nullptr;
  }
  // The constructor is private, which std::make_unique could not reach.
  return std::unique_ptr<VoiceActivityDetector>(new VoiceActivityDetector(std::move(module)));
}

VoiceActivityDetector::VoiceActivityDetector(std::unique_ptr<webrtc::AudioProcessing> module)
    : module_(std::move(module)), frame_(std::make_unique<webrtc::AudioFrame>()) {}

VoiceActivityDetector::~VoiceActivityDetector() = default;

int VoiceActivityDetector::set_mode(int mode) {
  // Also keeps the index within the table's four entries.
  if (mode < 0 || mode > 3) return -1;
  return module_->voice_detection()->set_likelihood(kLikelihoodForMode[mode]) == webrtc::AudioProcessing::kNoError ? 0
                                                                                                                   : -1;
}

int VoiceActivityDetector::set_sample_rate(int rate) {
  // A refused rate leaves the earlier one in force.
  if (rate != 8000 && rate != 16000 && rate != 32000 && rate != 48000) return -1;
  sample_rate_ = rate;
  return 0;
}

int VoiceActivityDetector::process(const std::int16_t* frame, std::size_t length) {
  // A hundredth of a second: 160 samples at 16000 Hz, 80 at the initial 8000 Hz.
  const auto frame_length = static_cast<std::size_t>(sample_rate_ / 100);
  // Checked before the copy below, which this bounds to 480 samples, the length at 48000 Hz.
  if (frame == nullptr || length != frame_length) return -1;
  frame_->sample_rate_hz_ = sample_rate_;
  frame_->num_channels_ = 1;
  frame_->samples_per_channel_ = length;
  frame_->interleaved_ = true;
  std::copy_n(frame, length, frame_->data_);
  if (module_->ProcessStream(frame_.get()) != webrtc::AudioProcessing::kNoError) return -1;
  // Read only after ProcessStream has succeeded, since the answer belongs to the frame it last
  // handled.
  return module_->voice_detection()->stream_has_voice() ? 1 : 0;
}

}  // namespace ferrowhistle::audio
