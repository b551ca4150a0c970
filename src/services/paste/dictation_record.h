#pragma once
// The paste area's record of the last hotkey paste, which "scratch that" and the next take read.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "services/paste/field_fingerprint.h"
#include "services/paste/paste_targets.h"
#include "util/guarded.h"

namespace ferrowhistle::paste {

// The last hotkey paste, kept for "scratch that".
struct LastDictation {
  std::optional<std::uint64_t> expected_events;  // nothing when the desktop counts no input
  // The mouse presses counted at the paste, likewise: a click since may have moved the caret.
  std::optional<std::uint64_t> clicks;
  TargetApp target;
  std::optional<FieldFingerprint> fp_before;
  std::optional<FieldFingerprint> fp_after;
  std::chrono::steady_clock::time_point pasted_at;
  std::uint64_t chars = 0;
  std::uint64_t seq = 0;
  // Its last characters, for the space in front of the next take where the field cannot be read.
  std::string ending;
  // Where the take provably arrived with the caret right after it: the Backspace presses that take
  // it out again, one per character; nothing otherwise.
  std::optional<std::uint64_t> erase_keys;
};

// What the last hotkey paste did beside its outcome, for the pill: whether the text waits on the
// clipboard (also when the paste failed), and what else there is to say.
struct PasteReport {
  bool on_clipboard = false;
  std::optional<std::string> note;  // "Title: detail", as the pill shows it
  bool operator==(const PasteReport&) const = default;
};

struct DictationRecord {
  Guarded<std::optional<LastDictation>> last;
  // The last take put nothing in a field (it was only copied, or not pasted at all): "scratch that"
  // then says so, rather than that it went somewhere else.
  std::atomic<bool> last_take_not_pasted{false};
  std::atomic<std::uint64_t> sequence{0};
  Guarded<PasteReport> report;
};

}  // namespace ferrowhistle::paste
