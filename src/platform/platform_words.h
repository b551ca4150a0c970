#pragma once
// The words for this desktop's places and facilities, chosen once: the core's messages are built
// from them, and the pages' copy (ui/src/kit/platform_words.ts) is held to this table by the
// pages' tests. X11 grants no permissions, so the words say what a feature needs instead.
#include "util/joined_text.h"

namespace ferrowhistle::platform::words {

using text::FixedText;

inline constexpr FixedText kPlatformName{"Linux"};
inline constexpr FixedText kThisComputer{"this computer"};
inline constexpr FixedText kHomeFolder{"your home folder"};
inline constexpr FixedText kFileManager{"the file manager"};
inline constexpr FixedText kSecretStore{"the secret store"};
inline constexpr FixedText kSettingsPlace{"your desktop's settings"};
inline constexpr FixedText kSoundSettings{"your desktop's sound settings"};
inline constexpr FixedText kTray{"the tray"};
// Synthetic keys (pasting, "scratch that") and the keyboard watch of the global text expander.
inline constexpr FixedText kTypingNeeds{"an X11 session that lets programs press keys"};
inline constexpr FixedText kKeyWatchNeeds{"an X11 session that lets programs watch the keyboard"};
// Key names in messages, as the pages' key caps spell them.
inline constexpr FixedText kPrimaryKey{"Ctrl"};
inline constexpr FixedText kSystemKey{"Super"};
inline constexpr FixedText kOptionKey{"Alt"};

}  // namespace ferrowhistle::platform::words
