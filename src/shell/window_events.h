#pragma once
// What the program does with its windows' events: the three windows live as long as the process,
// so closing one only hides it.
#include <string_view>

#include "services/ui/quick_recall.h"

namespace ferrowhistle::platform {
class Shell;
}

namespace ferrowhistle::shell {

enum class WindowEvent { CloseRequested, FocusLost };

// True when the shell must not go on with the event (the close is turned into a hide).
// `after` runs the Quick Recall palette's delayed second look.
bool handle_window_event(platform::Shell& shell, ui::RecallShown& recall, const ui::Delayed& after,
                         std::string_view label, WindowEvent event);

}  // namespace ferrowhistle::shell
