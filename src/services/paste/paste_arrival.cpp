#include "services/paste/paste_arrival.h"

namespace ferrowhistle::paste {
namespace {

using namespace std::chrono_literals;

// How often the field and the clipboard are looked at while the paste is on its way.
constexpr std::chrono::milliseconds kArrivalPoll = 20ms;

bool arrived(platform::FocusedFieldReader& fields, platform::Clipboard& clipboard, const ArrivalWitness& before) {
  if (before.handovers) {
    const auto now = clipboard.text_handovers();
    if (now && *now > *before.handovers) return true;
  }
  if (before.field) {
    // A busy program may leave the look unanswered: that is no answer yet.
    const auto now = focused_field_fingerprint(fields, before.pid);
    if (now && *now != *before.field) return true;
  }
  return false;
}

}  // namespace

Arrival wait_for_arrival(platform::FocusedFieldReader& fields, platform::Clipboard& clipboard, Clock& clock,
                         const ArrivalWitness& before, std::chrono::milliseconds bound) {
  if (!before.field && !before.handovers) return Arrival::Unknown;
  const auto deadline = clock.steady_now() + bound;
  while (!arrived(fields, clipboard, before)) {
    if (clock.steady_now() >= deadline) return Arrival::NotArrived;
    clock.sleep_for(kArrivalPoll);
  }
  return Arrival::Arrived;
}

}  // namespace ferrowhistle::paste
