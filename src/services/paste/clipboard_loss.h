#pragma once
// What of the user's clipboard a save for a paste could not keep, as the pill says it.
#include <optional>
#include <string>

#include "platform/clipboard.h"

namespace ferrowhistle::paste {

// What of the clipboard a snapshot keeps back: nothing when none of it can be (the snapshot could
// not be taken, or nothing it lists was handed over in time).
std::optional<platform::ClipboardSnapshot> what_comes_back(std::optional<platform::ClipboardSnapshot> snapshot);

// The parts of the copy that do not come back ("your clipboard's picture could not be kept"), a
// part being lost when none of its types was kept; nothing when all of it comes back.
std::optional<std::string> clipboard_loss(const std::optional<platform::ClipboardSnapshot>& snapshot);

}  // namespace ferrowhistle::paste
