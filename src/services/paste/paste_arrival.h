#pragma once
// Whether a paste through the clipboard reached its target, before the user's clipboard goes back
// over the text: a busy program reads the clipboard late, and would otherwise paste the user's own
// clipboard. The target's field shows the paste where it can be read; else the clipboard tells
// when a program took its text.
#include <chrono>
#include <cstdint>
#include <optional>

#include "core/clock.h"
#include "platform/clipboard.h"
#include "platform/focused_field.h"
#include "services/paste/field_fingerprint.h"

namespace ferrowhistle::paste {

enum class Arrival : std::uint8_t {
  Arrived,     // the field changed, or a program took the clipboard's text
  NotArrived,  // neither, within the bound
  Unknown,     // the field cannot be read and the clipboard cannot tell
};

// What is known just before the paste key.
struct ArrivalWitness {
  std::int64_t pid = 0;
  std::optional<FieldFingerprint> field;   // the target's field, where it can be read
  std::optional<std::uint64_t> handovers;  // the clipboard's count of texts taken, where it tells
};

// How long a paste may take to arrive on a quiet machine.
inline constexpr std::chrono::milliseconds kQuietArrival{3000};

// Waits until the paste has arrived or `bound` has passed; Unknown at once without a witness.
Arrival wait_for_arrival(platform::FocusedFieldReader& fields, platform::Clipboard& clipboard, Clock& clock,
                         const ArrivalWitness& before, std::chrono::milliseconds bound);

}  // namespace ferrowhistle::paste
