/*
 * Turns a command context into the desktop facilities that command bodies work with. The platform
 * and its facilities may each be null, so most lookups give a reference to an unavailable version
 * instead, and callers need no null checks. The overlay and the paste desk are assembled anew on
 * each call from the platform and the state shared through the context's areas.
 */
#include "commands/platform_access.h"

#include "commands/areas.h"
#include "core/task_runtime.h"
#include "platform/display_session.h"
#include "platform/platform.h"
#include "platform/unavailable_desktop.h"
#include "services/dictation/recording.h"

namespace ferrowhistle::commands {

const platform::AudioInputHost& audio_host(const CommandContext& context) {
  // Static because a reference to it is returned and has to stay valid after the call.
  static const platform::UnavailableAudioInput none;
  if (context.platform != nullptr && context.platform->audio != nullptr) return *context.platform->audio;
  return none;
}

namespace {

// Each pairing of facility and fallback gets one static object, created on first use and shared by
// all later callers.
template <class Facility, class Fallback>
Facility& or_unavailable(Facility* facility) {
  static Fallback none;
  return facility != nullptr ? *facility : none;
}

}  // namespace

platform::Notifications& notifications(const CommandContext& context) {
  return or_unavailable<platform::Notifications, platform::UnavailableNotifications>(
      context.platform != nullptr ? context.platform->notifications : nullptr);
}

ui::Overlay overlay_of(const CommandContext& context) {
  // The icon lookup goes in as a pointer that may be null, without a fallback object.
  return ui::Overlay(context.areas.dictation.recording.is_recording, context.shell, context.runtime,
                     context.areas.paste.targets, context.areas.ui_state,
                     context.platform != nullptr ? context.platform->app_icons : nullptr);
}

paste::PasteDesk paste_desk(const CommandContext& context) {
  // Replaces a missing platform, so the members below can be read without checking the platform
  // again.
  static platform::Platform nothing;
  const platform::Platform& p = context.platform != nullptr ? *context.platform : nothing;
  // Designated initializers have to follow the order of the struct's members. On Wayland,
  // keys_reach_wayland false gives keys_reach_x11_only true and paste_by_typing false; when it is
  // true, the two swap. live_typed_text is dereferenced unchecked and must be set.
  return paste::PasteDesk{
      .apps = or_unavailable<platform::DesktopApps, platform::UnavailableDesktopApps>(p.apps),
      .clipboard = or_unavailable<platform::Clipboard, platform::UnavailableClipboard>(p.clipboard),
      .keys = or_unavailable<platform::SyntheticKeys, platform::UnavailableSyntheticKeys>(p.keys),
      .input_events =
          or_unavailable<platform::InputEventCounters, platform::UnavailableInputEventCounters>(p.input_events),
      .fields = or_unavailable<platform::FocusedFieldReader, platform::UnavailableFocusedFieldReader>(p.fields),
      .accessibility = or_unavailable<platform::Accessibility, platform::UnavailableAccessibility>(p.accessibility),
      .shell = context.shell,
      .clock = context.runtime.clock(),
      .live = {.chars = context.areas.paste.live_typed_chars,
               .text = *context.areas.dictation.recording.live_typed_text},
      .targets = context.areas.paste.targets,
      .clipboard_state = context.areas.paste.clipboard_state,
      .dictation = context.areas.paste.dictation,
      .lock = context.areas.paste.lock,
      .main_window_position = context.areas.paste.main_window_position,
      .keys_reach_x11_only = platform::display_session() == platform::DisplaySession::Wayland && !p.keys_reach_wayland,
      .paste_by_typing = p.keys_reach_wayland,
      .focused_programs = p.focused_programs,
  };
}

}  // namespace ferrowhistle::commands
