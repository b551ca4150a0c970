#pragma once
// Sent to the pages and heard by the tray, which rebuilds its menu.
#include "core/page_event.h"

namespace ferrowhistle::dictionary {

// The vocabulary sets or which of them are on changed.
inline constexpr pages::Event<void> kVocabSetsChangedEvent{"vocab-sets-changed"};

}  // namespace ferrowhistle::dictionary
