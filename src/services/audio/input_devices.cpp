/*
 * Picks a microphone, settles the configuration it is opened with and starts its capture thread.
 * Picking the device and choosing its configuration are separate steps, so that opening can try a
 * fixed 48 kHz mono float configuration before asking the device what it supports. A requested
 * name that is not found falls back to the system default and is remembered in the opening, while
 * a sound system that cannot be used replaces the more general error. The remaining functions read
 * device names and settings for display and for the log.
 */
#include "services/audio/input_devices.h"

#include <fmt/format.h>

#include <utility>

#include "core/log.h"

namespace ferrowhistle::audio {
namespace {

constexpr log::Logger kLog{"ferrowhistle::services::audio"};

// What a capture is opened with first: what nearly every device and sound server takes.
constexpr platform::InputConfig kStraightConfig{kPreferredCaptureRate, 1, platform::SampleFormat::F32};

// The device's name as a debug value: Ok("name") or Err("layer text").
std::string debug_name(const platform::AudioInputDevice& device) {
  auto name = device.name();
  if (name) return fmt::format("Ok({:?})", *name);
  return fmt::format("Err({:?})", name.error());
}

// The range must contain 48000 Hz, ends included: 44100 to 96000 passes, 8000 to 44100 does not.
bool is_preferred(const platform::SupportedInputConfigRange& range) {
  return range.format == platform::SampleFormat::F32 && range.channels <= 2 &&
         range.min_sample_rate <= kPreferredCaptureRate && range.max_sample_rate >= kPreferredCaptureRate;
}

std::expected<platform::InputConfig, AudioFailure> capture_config(const platform::AudioInputDevice& device) {
  // Visited until the first match: each range a device layer learns may cost it an opening.
  std::optional<platform::InputConfig> preferred;
  const auto visited = device.visit_supported_input_configs([&](const platform::SupportedInputConfigRange& range) {
    // The range's own channel count is kept, so a stereo device is opened with two channels and
    // append_mono averages them later.
    if (is_preferred(range)) preferred = platform::InputConfig{kPreferredCaptureRate, range.channels, range.format};
    return !preferred;
  });
  if (visited) {
    if (preferred) {
      kLog.info("Using preferred 48kHz capture config");
      return *preferred;
    }
    kLog.info("48kHz not available, using device default");
  }
  // Reached when no range matched and also when the ranges could not be read; in the second case
  // that error is dropped, and only a failure of the default configuration is reported.
  auto fallback = device.default_input_config();
  if (!fallback) return std::unexpected(AudioFailure{AudioError::DeviceConfig, fallback.error()});
  return *fallback;
}

// A device not found: the sound system is the cause when it cannot be used at all.
AudioFailure no_device(const platform::AudioInputHost& host, AudioFailure otherwise) {
  // The host's own explanation wins over the caller's error, because a missing device is then only
  // a symptom.
  if (auto why = host.unavailable()) return AudioFailure{AudioError::SoundSystemUnavailable, std::move(*why)};
  return otherwise;
}

// The device asked for by name (else the system default), its configuration not yet chosen.
std::expected<CaptureOpening, AudioFailure> pick_input_device(const platform::AudioInputHost& host,
                                                              std::optional<std::string_view> requested) {
  CaptureOpening opening;
  if (requested && !requested->empty()) {
    auto devices = host.input_devices();
    // A failed listing ends the search here instead of falling back to the default device; without
    // a requested name the list is not read at all.
    if (!devices) return std::unexpected(no_device(host, AudioFailure{AudioError::DeviceConfig, devices.error()}));
    for (const auto& device : *devices) {
      auto name = device->name();
      // The match is exact, and the first of several devices with the same name wins; one whose
      // name cannot be read is passed over.
      if (name && *name == *requested) {
        opening.device = device;
        break;
      }
    }
    if (opening.device) {
      kLog.info("Found requested audio device");
    } else {
      kLog.warn("Selected input device not found, using the system default");
      // Kept so that Microphone::record_input_status can report the name that was asked for beside
      // the device really used.
      opening.missing_device = std::string(*requested);
    }
  }
  if (!opening.device) opening.device = host.default_input_device();
  if (!opening.device) return std::unexpected(no_device(host, AudioFailure{AudioError::NoInputDevice, {}}));
  // An unreadable name does not stop the capture; it is stored as an empty string.
  opening.device_name = opening.device->name().value_or(std::string());
  return opening;
}

// Needs opening.device to be set, since the log line reads its name. It overwrites the rate,
// channels and format together, so the three stay in step.
void set_config(CaptureOpening& opening, const platform::InputConfig& config) {
  opening.config = platform::StreamConfig{config.sample_rate, config.channels};
  opening.format = config.format;
  kLog.info("Audio device: {}, {} Hz, {} ch, {}", debug_name(*opening.device), config.sample_rate, config.channels,
            platform::sample_format_name(config.format));
}

}  // namespace

std::expected<std::vector<std::string>, AudioFailure> list_input_device_names(const platform::AudioInputHost& host) {
  auto devices = host.input_devices();
  if (!devices) return std::unexpected(AudioFailure{AudioError::DeviceConfig, devices.error()});
  std::vector<std::string> names;
  for (const auto& device : *devices) {
    // One unreadable name only leaves that device out; the call fails only when the listing itself
    // does.
    if (auto name = device->name()) names.push_back(std::move(*name));
  }
  return names;
}

std::expected<std::string, AudioFailure> default_input_device_name(const platform::AudioInputHost& host) {
  auto device = host.default_input_device();
  if (!device) return std::unexpected(AudioFailure{AudioError::NoInputDevice, {}});
  auto name = device->name();
  // Unlike pick_input_device, this reports an unreadable name as an error, because the name is all
  // the caller asks for.
  if (!name) return std::unexpected(AudioFailure{AudioError::DeviceConfig, name.error()});
  return *name;
}

std::expected<CaptureOpening, AudioFailure> choose_input_device(const platform::AudioInputHost& host,
                                                                std::optional<std::string_view> requested) {
  auto opening = pick_input_device(host, requested);
  if (!opening) return std::unexpected(opening.error());
  auto config = capture_config(*opening->device);
  if (!config) return std::unexpected(config.error());
  set_config(*opening, *config);
  return opening;
}

std::expected<AudioCapture, AudioFailure> open_input_device(const platform::AudioInputHost& host,
                                                            std::optional<std::string_view> requested,
                                                            const CaptureTarget& target,
                                                            std::chrono::steady_clock::duration ready_wait) {
  auto opening = pick_input_device(host, requested);
  if (!opening) return std::unexpected(opening.error());
  // Opened straight at 48 kHz float: learning the device's formats first would open it once or
  // twice more before the opening that counts. Its formats are looked at only when it refuses.
  CaptureOpening straight = *opening;
  // Only the copy gets the fixed configuration and is moved into the thread launch; `opening`
  // stays intact for a second try with the same device.
  set_config(straight, kStraightConfig);
  auto capture = launch_capture_thread(std::move(straight), target, ready_wait);
  // A device that does not answer in time is not asked again.
  if (capture || capture.error().kind == AudioError::OpenTimedOut) return capture;
  kLog.info("The device did not open at 48 kHz float ({}); looking at its formats", capture.error().detail);
  auto config = capture_config(*opening->device);
  // From here a failure to read the configuration replaces the error of the first try.
  if (!config) return std::unexpected(config.error());
  // The device already refused exactly this configuration, so the first failure is returned
  // instead of repeating the try.
  if (*config == kStraightConfig) return capture;
  set_config(*opening, *config);
  // The second try gets the full ready_wait again, and its result is final.
  return launch_capture_thread(std::move(*opening), target, ready_wait);
}

void log_audio_device_info(const platform::AudioInputHost& host) {
  kLog.info("=== Audio Device Debug Info ===");
  kLog.info("Host: {}", host.name());
  if (auto device = host.default_input_device(); !device) {
    kLog.warn("No default input device found!");
  } else {
    if (auto name = device->name()) kLog.info("Default input device: {}", *name);
    if (auto config = device->default_input_config()) {
      kLog.info("  Sample rate: {} Hz", config->sample_rate);
      kLog.info("  Channels: {}", config->channels);
      kLog.info("  Sample format: {}", platform::sample_format_name(config->format));
    }
  }
  kLog.info("All input devices:");
  if (auto devices = host.input_devices()) {
    for (std::size_t position = 0; position < devices->size(); ++position) {
      // The number is the place in the layer's list, so a device without a readable name leaves a
      // gap, such as [0] then [2].
      if (auto name = (*devices)[position]->name()) kLog.info("  [{}] {}", position, *name);
    }
  }
  kLog.info("=== End Audio Debug ===");
}

}  // namespace ferrowhistle::audio
