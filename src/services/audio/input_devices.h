#pragma once
// Choosing and opening the microphone, and what the pages are told about input devices: the
// device list, the default device, and which device the open capture uses.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio_input.h"
#include "services/app_state/app_state.h"
#include "services/audio/audio_capture.h"
#include "services/audio/audio_error.h"
#include "services/audio/capture_target.h"

namespace ferrowhistle::audio {

// The rate a capture is opened at when the device offers it as float samples.
inline constexpr std::uint32_t kPreferredCaptureRate = 48000;

// Names of the input-capable devices whose name can be read, in the layer's order.
std::expected<std::vector<std::string>, AudioFailure> list_input_device_names(const platform::AudioInputHost& host);
std::expected<std::string, AudioFailure> default_input_device_name(const platform::AudioInputHost& host);

// Picks the device (the first named exactly `requested`, else the system default) and its capture
// configuration: 48 kHz float with at most two channels when offered, else the device default.
// An empty or absent name asks for the system default.
std::expected<CaptureOpening, AudioFailure> choose_input_device(const platform::AudioInputHost& host,
                                                                std::optional<std::string_view> requested);

// Chooses the device and starts its capture thread: at 48 kHz float with one channel first, and
// with the configuration choose_input_device picks when the device does not open so (unless it
// did not answer in time).
std::expected<AudioCapture, AudioFailure> open_input_device(const platform::AudioInputHost& host,
                                                            std::optional<std::string_view> requested,
                                                            const CaptureTarget& target,
                                                            std::chrono::steady_clock::duration ready_wait = kOpenWait);

// Writes the host, the default device with its default configuration and every input device to
// the log.
void log_audio_device_info(const platform::AudioInputHost& host);

}  // namespace ferrowhistle::audio
