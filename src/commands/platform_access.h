#pragma once
// The desktop facilities as command bodies reach them.
#include "commands/dispatcher.h"
#include "platform/audio_input.h"
#include "platform/notifications.h"
#include "services/paste/paste_desk.h"
#include "services/ui/overlay.h"

namespace ferrowhistle::commands {

// The audio input layer, or one that lists and opens nothing when the desktop has none.
const platform::AudioInputHost& audio_host(const CommandContext& context);
// The desktop's notices, or a sender that says there is no notification service.
platform::Notifications& notifications(const CommandContext& context);
// The pill over every program, with the desktop's icon lookup where there is one.
ui::Overlay overlay_of(const CommandContext& context);
// What a paste works with; facilities the desktop lacks fail plainly.
paste::PasteDesk paste_desk(const CommandContext& context);

}  // namespace ferrowhistle::commands
