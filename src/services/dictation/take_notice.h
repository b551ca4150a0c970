#pragma once
// The desktop notification that ends a take started with the recording shortcut, with the
// sentences the pages used to show.
#include <optional>
#include <string>
#include <string_view>

#include "platform/notifications.h"

namespace ferrowhistle::dictation {

struct ShortcutTakeOutcome;

inline constexpr std::string_view kTakeCompleteTitle = "Transcription Complete";
inline constexpr std::string_view kCouldNotStart = "Recording could not start. Please try again.";

// Technical failures (a missing model, a broken runtime) in a plain sentence; others unchanged.
std::string plain_start_error(std::string_view error);
// The first 80 characters of the text, with "..." when there was more.
std::string notice_body(std::string_view text);

// A failure: announced only while the main window is not in front, where it shows on Home; a
// text that could not be saved to the history likewise, the pill saying it meanwhile. A text:
// announced when the user keeps notifications on. Scratch-that and voice commands say their
// outcome on the pill only.
std::optional<platform::Notice> shortcut_take_notice(const ShortcutTakeOutcome& outcome, bool notifications_on,
                                                     bool main_window_in_front);

}  // namespace ferrowhistle::dictation
