#pragma once
// The audio input layer: input devices, their capture configurations, and input streams that
// hand every delivered buffer of interleaved samples to a data callback in the stream's own
// sample format. The capture code is written against these interfaces only; the PortAudio
// implementation lives in linux/, a scripted one for tests in memory/.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ferrowhistle::platform {

enum class SampleFormat { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };

// "I8", "I16", ... "F64".
std::string_view sample_format_name(SampleFormat format);

// One supported capture configuration family of a device: a sample format and a channel count
// over a closed range of rates.
struct SupportedInputConfigRange {
  std::uint16_t channels = 0;
  std::uint32_t min_sample_rate = 0;
  std::uint32_t max_sample_rate = 0;
  SampleFormat format = SampleFormat::F32;

  bool operator==(const SupportedInputConfigRange&) const = default;
};

// A concrete capture configuration (a device's default one, or the one chosen for a stream).
struct InputConfig {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  SampleFormat format = SampleFormat::F32;

  bool operator==(const InputConfig&) const = default;
};

// What a stream is built with; the buffer size is always the device's default.
struct StreamConfig {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
};

// One delivered buffer of interleaved samples; the alternative matches the stream's format.
using SampleBuffer =
    std::variant<std::span<const std::int8_t>, std::span<const std::int16_t>, std::span<const std::int32_t>,
                 std::span<const std::int64_t>, std::span<const std::uint8_t>, std::span<const std::uint16_t>,
                 std::span<const std::uint32_t>, std::span<const std::uint64_t>, std::span<const float>,
                 std::span<const double>>;

// Called on the layer's own threads. The error callback gets the layer's display text.
using DataCallback = std::function<void(const SampleBuffer&)>;
using ErrorCallback = std::function<void(const std::string&)>;

// An open input stream. Destroying it stops the device and waits for any callback in flight.
class AudioInputStream {
 public:
  virtual ~AudioInputStream() = default;
  // Both are no-ops when the stream already is in that state. Failures carry the layer's text.
  virtual std::expected<void, std::string> play() = 0;
  virtual std::expected<void, std::string> pause() = 0;
};

class AudioInputDevice {
 public:
  virtual ~AudioInputDevice() = default;
  virtual std::expected<std::string, std::string> name() const = 0;
  virtual std::expected<std::vector<SupportedInputConfigRange>, std::string> supported_input_configs() const = 0;
  // Hands the same ranges to `visit` in the same order until it answers false. A layer that opens
  // the device to learn each range overrides it to learn only the ranges visited; `visit` must not
  // call back into the layer.
  virtual std::expected<void, std::string> visit_supported_input_configs(
      const std::function<bool(const SupportedInputConfigRange&)>& visit) const;
  virtual std::expected<InputConfig, std::string> default_input_config() const = 0;
  // The stream may come back running or paused, as the layer does it.
  virtual std::expected<std::unique_ptr<AudioInputStream>, std::string> build_input_stream(const StreamConfig& config,
                                                                                           SampleFormat format,
                                                                                           DataCallback on_data,
                                                                                           ErrorCallback on_error) = 0;
};

class AudioInputHost {
 public:
  virtual ~AudioInputHost() = default;
  virtual std::string name() const = 0;
  // Input-capable devices (at least one input configuration) in the layer's order.
  virtual std::expected<std::vector<std::shared_ptr<AudioInputDevice>>, std::string> input_devices() const = 0;
  // nullptr when the system has no default input device.
  virtual std::shared_ptr<AudioInputDevice> default_input_device() const = 0;
  // Looks again for devices connected or removed since the layer started, for a layer that does
  // not follow them by itself. Devices handed out before stay usable.
  virtual void rescan() const {}
  // The sound system's own sentence when it cannot be used at all (it did not answer, say), which
  // is then the cause of any device missing; none while it can.
  virtual std::optional<std::string> unavailable() const { return std::nullopt; }
};

}  // namespace ferrowhistle::platform
