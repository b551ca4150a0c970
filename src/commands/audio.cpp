// Input devices and the other audio settings as the pages see them.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>

#include "commands/areas.h"
#include "commands/families.h"
#include "commands/page_records.h"
#include "core/log.h"
#include "platform/audio_input.h"
#include "platform/desktop.h"
#include "platform/open_folder.h"
#include "services/app_state/app_state.h"
#include "services/audio/audio_capture.h"
#include "services/audio/input_devices.h"
#include "services/audio/microphone.h"
#include "services/dictation/dictation_state.h"
#include "services/dictation/recording.h"
#include "services/dictation/untranscribed_takes.h"
#include "services/engine/take_progress.h"
#include "services/engine_init/engine_settings.h"
#include "services/tray/tray_menu.h"

namespace ferrowhistle::commands {
namespace {

using enum CommandMode;
using namespace records;

constexpr Field kAudioDevice[] = {{"name", text}, {"is_default", flag}};
constexpr Type audio_device = record("AudioDevice", kAudioDevice);
constexpr Field kAudioInputStatus[] = {{"active_device", nullable_text}, {"missing_device", nullable_text}};

constexpr log::Logger kLog{"ferrowhistle::commands::audio"};

constexpr std::string_view kRecordingText = "Cannot change audio device while recording";
constexpr std::string_view kNotConnectedText =
    "That microphone is not connected. Connect it, or choose another microphone or System Default.";

// An absent missing_device is written as an explicit null, so the key is there in both cases, as
// the declared record expects.
nlohmann::ordered_json status_json(const audio::AudioInputStatus& status) {
  nlohmann::ordered_json json;
  json["active_device"] = status.active_device;
  json["missing_device"] = status.missing_device ? nlohmann::ordered_json(*status.missing_device) : nullptr;
  return json;
}

constexpr auto kCheckAudioAvailable = command("check_audio_available", Task, flag);
// A failed listing and an empty one both answer false; the pages get no error from this command.
CommandResult check_audio_available(CommandContext& context, const Args<kCheckAudioAvailable>&) {
  auto names = audio::list_input_device_names(context.areas.desktop.audio);
  return json_answer(nlohmann::json(names.has_value() && !names->empty()));
}

constexpr auto kGetDefaultAudioDevice = command("get_default_audio_device", Task, nullable_text);
// A failure to ask the host is an error, unlike in list_audio_devices, where it only leaves the
// default unmarked.
CommandResult get_default_audio_device(CommandContext& context, const Args<kGetDefaultAudioDevice>&) {
  auto name = audio::default_input_device_name(context.areas.desktop.audio);
  if (!name) return std::unexpected("Failed to get default device: " + name.error().display());
  return json_answer(nlohmann::json(*name));
}

constexpr auto kListAudioDevices = command("list_audio_devices", Task, list_of(audio_device));
CommandResult list_audio_devices(CommandContext& context, const Args<kListAudioDevices>&) {
  const auto& host = context.areas.desktop.audio;
  // A microphone plugged in while the program runs shows up when the pages ask again.
  host.rescan();
  auto names = audio::list_input_device_names(host);
  if (!names) return std::unexpected("Failed to list devices: " + names.error().display());
  // Not checked for failure: without a default name the list is still answered, with is_default
  // false for each device.
  const auto default_name = audio::default_input_device_name(host);
  nlohmann::ordered_json devices = nlohmann::ordered_json::array();
  for (const std::string& name : *names) {
    nlohmann::ordered_json device;
    device["name"] = name;
    // Compared by name, so two devices that share the default's name are both marked.
    device["is_default"] = default_name.has_value() && *default_name == name;
    devices.push_back(std::move(device));
  }
  return json_answer(devices);
}

constexpr auto kGetAudioInputStatus =
    command("get_audio_input_status", Task, record("AudioInputStatus", kAudioInputStatus));
// Answers from the microphone's own record, which set_audio_device renews at a switch, and doesn't
// list the host's devices.
CommandResult get_audio_input_status(CommandContext& context, const Args<kGetAudioInputStatus>&) {
  return json_answer(status_json(context.areas.microphone().input_status()));
}

constexpr auto kSetAudioDevice = command("set_audio_device", Task, null, required<std::string>("deviceName"));
// Refuses during a take, opens the new device without holding the capture lock, then swaps it in
// under that lock if no take has begun meanwhile. The new stream gets the same capture target as
// the takes use, so they find their sound in the same place after the switch.
CommandResult set_audio_device(CommandContext& context, const Args<kSetAudioDevice>& args) {
  const auto name = args.get<"deviceName">();
  dictation::Recording& take = context.areas.dictation().recording;
  // The flag's lock is held for this test alone, so a take can begin right after it; the test is
  // made again under the capture lock.
  if (*take.is_recording->lock()) return std::unexpected(std::string(kRecordingText));
  kLog.info("Switching audio device to: {}", name);
  // Comes before the opening, so the choice has been passed on even when the device turns out to
  // be missing or can't be opened.
  context.areas.microphone().ask_for(name);

  // Check Again on Home chooses a microphone plugged in since start without listing devices first.
  const auto& host = context.areas.desktop.audio;
  host.rescan();
  // Opening may take seconds; the current device keeps serving takes meanwhile.
  auto opened = audio::open_input_device(host, name, take.capture_target());
  if (!opened) return std::unexpected("Could not open that microphone: " + opened.error().display());
  // Optional so that it can be closed by reset before an answer is given, and moved into the
  // microphone's slot, which is optional too.
  std::optional<audio::AudioCapture> fresh(std::move(*opened));
  // Opening can succeed and still report the named device as missing. That stream is closed and
  // refused, and the device in use stays as it was.
  if (fresh->missing_device) {
    fresh.reset();
    return std::unexpected(std::string(kNotConnectedText));
  }

  // Carries the outcome out of the block, so that closing an unused device and redrawing the tray
  // happen after the capture lock is released.
  bool switched = false;
  {
    // The capture lock is taken first and the recording flag's inside it; code that needs both
    // must keep this order, or the two could wait for each other.
    auto handle = context.areas.microphone().lock_capture();
    // A take that started while the device was opening records on the previous device, which
    // must stay until the take ends. A start waiting for this lock proceeds on the new device.
    if (!*take.is_recording->lock()) {
      // A stopped take still being processed keeps the rate it was recorded at; every take
      // records its own rate when it starts.
      if (!context.areas.takes().processing.load()) take.sample_rate->set(fresh->sample_rate);
      // Read from fresh before the next line moves it away.
      context.areas.microphone().record_input_status(*fresh);
      // The new device goes in and the old one comes out in one step under the lock, so nobody who
      // takes the lock finds the slot empty because of the switch.
      std::optional<audio::AudioCapture> previous = std::exchange(*handle, std::move(fresh));
      previous.reset();  // shut down and joined before another take can reach the slot
      kLog.info("Audio device switched successfully");
      switched = true;
    }
  }
  if (!switched) {
    // A press during the opening leads here: the first test saw no take, the second saw one. The
    // device just opened is closed, and the pages get the same text as for a take that was already
    // running.
    fresh.reset();
    return std::unexpected(std::string(kRecordingText));
  }
  // A computer that had no microphone may have one now: the tray's state line follows.
  if (auto shown = context.areas.tray().rebuild_tray_menu(); !shown) {
    // Only logged, since the device has been switched by now and the command has done its work.
    kLog.warn("Failed to update the tray: {}", shown.error());
  }
  return null_answer();
}

constexpr auto kSetWhisperLanguage = command("set_whisper_language", Task, null, required<std::string>("language"));
CommandResult set_whisper_language(CommandContext& context, const Args<kSetWhisperLanguage>& args) {
  auto language = args.get<"language">();
  // Logged before the call below, which moves the string away.
  kLog.info("Setting language to: {}", language);
  // Goes to the engine together with its lifecycle object, not to the engine alone.
  engine_init::set_engine_language(context.state.engine, context.areas.engine_life(), std::move(language));
  return null_answer();
}

constexpr auto kRevealUntranscribedTakes = command("reveal_untranscribed_takes", Task, null);
// The log gets the technical reason and the pages a sentence the user can act on. If the folder
// can't be made there is no path to show, so its name is given; if only the file manager fails,
// the full path is.
CommandResult reveal_untranscribed_takes(CommandContext& context, const Args<kRevealUntranscribedTakes>&) {
  auto folder = dictation::untranscribed_takes_dir();
  if (!folder) {
    kLog.warn("The folder for recordings not transcribed: {}", folder.error());
    return std::unexpected(
        fmt::format("The folder \"{}\" could not be made; check that your home folder can be "
                    "written to, then try again.",
                    dictation::kUntranscribedTakesFolderName));
  }
  if (auto opened = context.areas.desktop.folders.open_folder(*folder); !opened) {
    kLog.warn("Could not open {}: {}", folder->string(), opened.error());
    return std::unexpected(fmt::format("The file manager could not be started; open {} yourself.", folder->string()));
  }
  return null_answer();
}

}  // namespace

// Each body is added under the declaration its Args type is built from, so the keys it reads are
// checked against that same declaration. A command left out here isn't registered by this family.
void register_audio_commands(CommandRegistry& registry) {
  registry.add<kCheckAudioAvailable>(check_audio_available);
  registry.add<kGetDefaultAudioDevice>(get_default_audio_device);
  registry.add<kListAudioDevices>(list_audio_devices);
  registry.add<kGetAudioInputStatus>(get_audio_input_status);
  registry.add<kSetAudioDevice>(set_audio_device);
  registry.add<kSetWhisperLanguage>(set_whisper_language);
  registry.add<kRevealUntranscribedTakes>(reveal_untranscribed_takes);
}

}  // namespace ferrowhistle::commands
