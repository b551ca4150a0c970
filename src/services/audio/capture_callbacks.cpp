/*
 * Connects a device's stream to the take it records into. build_capture_stream turns the sample
 * format, known only at run time, into a callback compiled for that sample type, and hands it to
 * the device together with an error callback. Each data buffer then goes to on_capture_data with
 * the shared recording flag and take buffer, while errors go to on_capture_error.
 */
#include "services/audio/capture_callbacks.h"

#include <utility>
#include <variant>

#include "core/log.h"

namespace ferrowhistle::audio {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::audio"};

template <class T>
platform::DataCallback data_callback_for(std::uint16_t channels, Shared<bool> is_recording,
                                         Shared<std::vector<float>> audio_buffer) {
  // The closure holds its own shared pointers, so the flag and the buffer live as long as the
  // callback does.
  return [channels, is_recording = std::move(is_recording),
          audio_buffer = std::move(audio_buffer)](const platform::SampleBuffer& buffer) {
    // The layer hands buffers in the format the stream was built with.
    if (const auto* samples = std::get_if<std::span<const T>>(&buffer)) {
      on_capture_data<T>(*samples, channels, *is_recording, *audio_buffer);
    }
  };
}

}  // namespace

void on_capture_error(const std::string& error, const CaptureTarget& target) {
  kLog.error("Audio stream error: {}", error);
  // Without a stream_stops the error is only logged. The recording flag is read when the error
  // arrives, not when the stream is built.
  if (target.stream_stops) target.stream_stops->stopped(target.is_recording->get());
}

std::expected<std::unique_ptr<platform::AudioInputStream>, std::string> build_capture_stream(
    platform::AudioInputDevice& device, const platform::StreamConfig& config, platform::SampleFormat format,
    std::uint16_t channels, const CaptureTarget& target) {
  using platform::SampleFormat;
  platform::DataCallback on_data;
  // The sample type appears in no parameter and cannot be deduced, hence the explicit operator()
  // calls below.
  auto make = [&]<class T>() { on_data = data_callback_for<T>(channels, target.is_recording, target.audio_buffer); };
  switch (format) {
    case SampleFormat::I8:
      make.operator()<std::int8_t>();
      break;
    case SampleFormat::I16:
      make.operator()<std::int16_t>();
      break;
    case SampleFormat::I32:
      make.operator()<std::int32_t>();
      break;
    case SampleFormat::I64:
      make.operator()<std::int64_t>();
      break;
    case SampleFormat::U8:
      make.operator()<std::uint8_t>();
      break;
    case SampleFormat::U16:
      make.operator()<std::uint16_t>();
      break;
    case SampleFormat::U32:
      make.operator()<std::uint32_t>();
      break;
    case SampleFormat::U64:
      make.operator()<std::uint64_t>();
      break;
    case SampleFormat::F32:
      make.operator()<float>();
      break;
    case SampleFormat::F64:
      make.operator()<double>();
      break;
  }
  // The device must get the same format the switch used, or the callback would find no matching
  // span and drop each buffer. The error callback copies target because it can run after this
  // function has returned.
  return device.build_input_stream(config, format, std::move(on_data),
                                   [target](const std::string& error) { on_capture_error(error, target); });
}

}  // namespace ferrowhistle::audio
