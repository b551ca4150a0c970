#pragma once
// Turning a stored expansion into the text that is inserted: date and time tokens from the local
// clock, fill-in fields as blanks, and the clipboard's text. Every road that inserts shortcut text
// goes through expand_placeholders.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/clipboard.h"

namespace ferrowhistle::expander {

// What an unfilled fill-in field becomes; the paste selects it so that typing replaces it.
inline constexpr std::string_view kFieldBlank = "___";
// How long one expansion waits for the clipboard before inserting nothing in its place.
inline constexpr std::chrono::milliseconds kClipboardReadTimeout{500};

// One reading of the wall clock in the local time zone.
struct LocalClockReading {
  int year = 1970;
  unsigned month = 1;    // 1..12
  unsigned day = 1;      // 1..31
  unsigned weekday = 4;  // 0 = Sunday
  unsigned hour = 0;     // 0..23
  unsigned minute = 0;
};
LocalClockReading read_local_clock();

struct PlaceholderSources {
  std::function<LocalClockReading()> clock = read_local_clock;
  // Without one, "%clipboard%" inserts nothing.
  platform::Clipboard* clipboard = nullptr;
};

// "%date%" (March 5, 2026), "%time%" (3:07 PM), "%datetime%" (March 5, 2026 at 3:07 PM), "%day%"
// (Thursday) and "%shortdate%" (03/05/2026), all from one clock reading and in English; each
// {field} as the blank; then every "%clipboard%" as the clipboard's text, read once and never
// scanned itself. A clipboard that cannot be read, does not answer in time or gives text that is
// not UTF-8 inserts nothing. Never fails.
std::string expand_placeholders(std::string_view text, const PlaceholderSources& sources);

}  // namespace ferrowhistle::expander
