/*
 * Turns the desktop's name and the wanted pane into a program and a page argument, then starts
 * that program detached. With no known command, the microphone pane tries pavucontrol, while the
 * accessibility pane returns a sentence asking the user to open the settings themselves.
 */
#include "platform/linux/desktop_settings_links.h"

#include <optional>

#include "core/log.h"
#include "platform/linux/detached_process.h"
#include "platform/platform_words.h"
#include "util/text_case.h"

namespace ferrowhistle::platform {
namespace {

constexpr log::Logger kLog{"ferrowhistle::platform::settings_links"};

struct SettingsCommand {
  std::string program;
  std::string page;
};

std::optional<SettingsCommand> command_for(std::string_view desktop, SettingsPane pane) {
  // The added colons let a search match whole names at any position: "ubuntu:GNOME" becomes
  // ":ubuntu:gnome:", which contains ":gnome:", while "GNOME-Classic" alone does not match.
  const std::string names = ":" + text::ascii_lowercase(desktop) + ":";
  const bool gnome = names.find(":gnome:") != std::string::npos;
  const bool kde = names.find(":kde:") != std::string::npos;
  switch (pane) {
    case SettingsPane::Accessibility:
      // GNOME is tested first, so it wins when the list names both desktops.
      if (gnome) return SettingsCommand{"gnome-control-center", "universal-access"};
      if (kde) return SettingsCommand{"systemsettings", "kcm_access"};
      break;
    case SettingsPane::Microphone:
      if (gnome) return SettingsCommand{"gnome-control-center", "sound"};
      if (kde) return SettingsCommand{"systemsettings", "kcm_pulseaudio"};
      break;
  }
  return std::nullopt;
}

// Other desktops have no sound page we know of; PulseAudio's volume control serves them all.
std::expected<void, std::string> open_volume_control() {
  if (start_detached("pavucontrol", {"--tab=4"})) return {};  // the input devices tab
  return std::unexpected(std::string(
      "Ferrowhistle does not know where this desktop keeps the sound settings. Please choose the microphone in "
      "your desktop's sound settings, or install PulseAudio Volume Control (pavucontrol) and use its Input Devices "
      "tab."));
}

}  // namespace

std::expected<void, std::string> DesktopSettingsLinks::open(SettingsPane pane) {
  const auto command = command_for(desktop_, pane);
  // Reached only when no command is known; a known settings program that fails to start ends in
  // the error below, without trying pavucontrol.
  if (!command && pane == SettingsPane::Microphone) return open_volume_control();
  if (!command) {
    return std::unexpected(std::string(text::joined<"Ferrowhistle does not know where this desktop keeps that setting. "
                                                    "Please open ",
                                                    words::kSettingsPlace, " yourself.">));
  }
  // Success means the program was started, not that it showed the page. The system's reason goes
  // to the log, and the user gets a plain sentence.
  if (const auto started = start_detached(command->program, {command->page}); !started) {
    kLog.warn("Could not open the settings ({}): {}", command->program, started.error());
    return std::unexpected(
        std::string(text::joined<"The settings could not be opened; open ", words::kSettingsPlace, " yourself.">));
  }
  return {};
}

}  // namespace ferrowhistle::platform
