#pragma once
// A voice-activity detector with the shape of libfvad (new, set_mode, set_sample_rate, process,
// free), built on the VoiceDetection of the WebRTC audio processing module. Frames are 10 ms of
// 16-bit mono PCM.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace webrtc {
class AudioProcessing;
class AudioFrame;
}  // namespace webrtc

namespace ferrowhistle::audio {

class VoiceActivityDetector {
 public:
  // fvad_new: nullptr when the module cannot be created. Starts in mode 0 at 8000 Hz.
  static std::unique_ptr<VoiceActivityDetector> create();
  ~VoiceActivityDetector();  // fvad_free

  VoiceActivityDetector(const VoiceActivityDetector&) = delete;
  VoiceActivityDetector& operator=(const VoiceActivityDetector&) = delete;

  // Aggressiveness 0 (least, keeps the most speech) to 3; 0 on success, -1 for another value.
  int set_mode(int mode);
  // 8000, 16000, 32000 or 48000 Hz; 0 on success, -1 for another rate.
  int set_sample_rate(int rate);
  // 1 when the frame holds speech, 0 when not, -1 when its length is not 10 ms at the set rate.
  int process(const std::int16_t* frame, std::size_t length);

 private:
  explicit VoiceActivityDetector(std::unique_ptr<webrtc::AudioProcessing> module);

  std::unique_ptr<webrtc::AudioProcessing> module_;
  std::unique_ptr<webrtc::AudioFrame> frame_;
  int sample_rate_ = 8000;
};

}  // namespace ferrowhistle::audio
