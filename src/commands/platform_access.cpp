#include "commands/platform_access.h"

#include "platform/platform.h"
#include "platform/unavailable_desktop.h"

namespace ferrowhistle::commands {

const platform::AudioInputHost& audio_host(const CommandContext& context) {
  static const platform::UnavailableAudioInput none;
  if (context.platform != nullptr && context.platform->audio != nullptr) return *context.platform->audio;
  return none;
}

}  // namespace ferrowhistle::commands
