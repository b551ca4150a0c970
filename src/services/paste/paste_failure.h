#pragma once
// Why a paste did not paste, as a kind the pill chooses its words by and the sentence the page
// shows.
#include <cstdint>
#include <string>

namespace ferrowhistle::paste {

enum class PasteFailureKind : std::uint8_t {
  TypingUnavailable,  // this session cannot type into other programs
  ClipboardRefused,   // the clipboard did not take the text
  NoTarget,           // no program to paste into is known
  SwitchBackFailed,   // the program did not come to the front
  NotArrived,         // the text did not arrive in the program
  KeysCannotMake,     // some characters are not on the keyboard layout
  TypingStopped,      // the keys stopped part of the way
  KeysRefused,        // the desktop took no keys
  ModifiersHeld,      // the user held a modifier key down, which would have joined the keys
  TaskFailed,         // the paste itself failed
};

struct PasteFailure {
  PasteFailureKind kind;
  std::string message;  // the sentence for the page
  bool operator==(const PasteFailure&) const = default;
};

}  // namespace ferrowhistle::paste
