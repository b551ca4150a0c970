#pragma once
// The term index of the active dictionary, kept for as long as the
// dictionary, the edition and the chosen healthcare specialty stay the same.
#include <memory>
#include <optional>
#include <string_view>

#include "services/app_state/app_state.h"
#include "services/term_snap/dictionary_index.h"

namespace ferrowhistle::term_snap {

// The shared index of the active dictionary for the edition; none without an edition, without a
// connection, or when the dictionary cannot be read. Callers between two dictionary changes get
// the same index (and so share its memo).
std::shared_ptr<const TermSnapIndex> load_term_snap_index(const DatabaseSlot& slot,
                                                          std::optional<std::string_view> edition,
                                                          const TermIndexSources& sources = {});

}  // namespace ferrowhistle::term_snap
