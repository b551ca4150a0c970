/*
 * Expands a text's date, time and clipboard tokens and shows its fill-in fields as blanks. The
 * work goes in a fixed order on one copy of the text: clock tokens, then fields, then the
 * clipboard. The clock and the clipboard come from the caller's sources, and read_local_clock
 * supplies a reading from the system's local time.
 */
#include "services/expander/placeholders.h"

#include <fmt/format.h>

#include <array>
#include <ctime>

#include "services/expander/shortcut_fields.h"
#include "util/text_replace.h"
#include "util/utf8.h"

namespace ferrowhistle::expander {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};
// Sunday comes first to match tm_wday, which counts from Sunday as 0.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

// The month must be 1 to 12; anything else makes at throw std::out_of_range. The day is not
// padded: "March 7, 2025".
std::string long_date(const LocalClockReading& now) {
  return fmt::format("{} {}, {:04}", kMonths.at(now.month - 1), now.day, now.year);
}

std::string twelve_hour_time(const LocalClockReading& now) {
  // Hours 0 and 12 both leave remainder 0 and are shown as 12: 0:05 gives "12:05 AM", 12:05 gives
  // "12:05 PM" and 13:05 gives "1:05 PM".
  const unsigned hour = now.hour % 12 == 0 ? 12 : now.hour % 12;
  return fmt::format("{}:{:02} {}", hour, now.minute, now.hour < 12 ? "AM" : "PM");
}

// Each field becomes the blank; any other brace stays.
std::string fields_as_blanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const ShortcutPiece& piece : parse_shortcut_fields(text)) {
    out += piece.kind == ShortcutPiece::Kind::Literal ? std::string_view(piece.text) : kFieldBlank;
  }
  return out;
}

}  // namespace

LocalClockReading read_local_clock() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar values; the
  // weekday stays zero-based as an index into kWeekdays.
  return {local.tm_year + 1900,
          static_cast<unsigned>(local.tm_mon + 1),
          static_cast<unsigned>(local.tm_mday),
          static_cast<unsigned>(local.tm_wday),
          static_cast<unsigned>(local.tm_hour),
          static_cast<unsigned>(local.tm_min)};
}

std::string expand_placeholders(std::string_view text, const PlaceholderSources& sources) {
  std::string result(text);
  if (result.find('%') != std::string::npos) {
    // Read once, so all the tokens in a text show the same moment even if the minute turns
    // meanwhile. Any percent sign leads here, even one that belongs to no token.
    const LocalClockReading now = sources.clock();
    const std::string date = long_date(now);
    const std::string time = twelve_hour_time(now);
    text::replace_all(result, "%date%", date);
    text::replace_all(result, "%time%", time);
    text::replace_all(result, "%datetime%", date + " at " + time);
    text::replace_all(result, "%day%", kWeekdays.at(now.weekday));
    text::replace_all(result, "%shortdate%", fmt::format("{:02}/{:02}/{:04}", now.month, now.day, now.year));
  }
  result = fields_as_blanks(result);
  // Last, so that the clipboard's own text is never read for tokens or fields.
  constexpr std::string_view kClipboardToken = "%clipboard%";
  if (result.find(kClipboardToken) != std::string::npos) {
    // Stays empty when there is no clipboard source, the read fails or the text is not valid
    // UTF-8; the token is then removed rather than left visible. One read serves every clipboard
    // token in the text.
    std::string pasted;
    if (sources.clipboard != nullptr) {
      auto read = sources.clipboard->read_text(kClipboardReadTimeout);
      if (read && utf8::is_valid(*read)) pasted = std::move(*read);
    }
    text::replace_all(result, kClipboardToken, pasted);
  }
  return result;
}

}  // namespace ferrowhistle::expander
