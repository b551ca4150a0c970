/*
 * Polls the keyboard until the user's modifier keys are up or the time runs out, and words the
 * keys still held for a message. An empty result covers both no key held and a keyboard that
 * cannot tell, so callers go ahead in either case.
 */
#include "services/paste/held_modifiers.h"

#include <string_view>
#include <vector>

#include "core/log.h"

namespace ferrowhistle::paste {
namespace {

using namespace std::chrono_literals;

constexpr log::Logger kLog{"ferrowhistle::services::paste"};

// How often the keyboard is looked at while a key is held.
constexpr std::chrono::milliseconds kHeldPoll = 20ms;

}  // namespace

std::optional<platform::HeldModifiers> modifiers_held_past(Keyboard keyboard, std::chrono::milliseconds bound) {
  auto held = keyboard.keys.held_modifiers();
  if (!held || !held->any()) return std::nullopt;
  kLog.info("keys wait for {} to be let go", held_keys_named(*held));
  const auto deadline = keyboard.clock.steady_now() + bound;
  while (held && held->any()) {
    // Checked before the sleep, so a zero bound returns the held keys without sleeping; the result
    // is the latest reading, not the first.
    if (keyboard.clock.steady_now() >= deadline) return held;
    keyboard.clock.sleep_for(kHeldPoll);
    held = keyboard.keys.held_modifiers();
  }
  return std::nullopt;
}

std::string held_keys_named(const platform::HeldModifiers& held) {
  std::vector<std::string_view> names;
  if (held.control) names.push_back("Ctrl");
  if (held.alt) names.push_back("Alt");
  if (held.super) names.push_back("Super");
  if (held.shift) names.push_back("Shift");
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Only the last name gets "and": three names join as ", " and then " and ".
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

std::string held_keys_were(const platform::HeldModifiers& held) {
  const int count = int{held.shift} + int{held.control} + int{held.alt} + int{held.super};
  return held_keys_named(held) + (count > 1 ? " were" : " was");
}

}  // namespace ferrowhistle::paste
