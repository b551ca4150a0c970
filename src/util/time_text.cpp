/*
 * Reads a timestamp from fixed columns and turns it into a UTC instant in nanoseconds. Both public
 * functions share read_time, which checks the date, the time of day, the optional fraction and the
 * offset in that order and gives nothing at the first mismatch. They differ only in the `sqlite`
 * flag, which is_rfc3339 clears and parse_stored_time sets.
 */
#include "util/time_text.h"

#include <chrono>
#include <cstddef>
#include <optional>

#include "util/unicode_class.h"

namespace ferrowhistle::time_text {
namespace {

// Reads `width` ASCII digits at pos; -1 when any is missing.
int digits(std::string_view text, std::size_t pos, std::size_t width) {
  // A field that runs past the end fails before it is read. -1 can mark failure because unsigned
  // digits never give a negative value.
  if (pos + width > text.size()) return -1;
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (!text::is_ascii_digit(text[i])) return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool separator_at(std::string_view text, std::size_t pos, char separator) {
  return pos < text.size() && text[pos] == separator;
}

}  // namespace

namespace {

// Reads the date and time; `sqlite` also takes SQLite's own form ("2024-02-29 13:05:00", UTC,
// a space for the "T" and no offset).
std::optional<Nanotime> read_time(std::string_view text, bool sqlite) {
  using namespace std::chrono;
  const int year = digits(text, 0, 4);
  const int month = digits(text, 5, 2);
  const int day = digits(text, 8, 2);
  if (year < 0 || month < 0 || day < 0 || !separator_at(text, 4, '-') || !separator_at(text, 7, '-')) {
    return std::nullopt;
  }
  const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  // ok() checks month lengths and leap years: 2024-02-29 passes, 2023-02-29 does not.
  if (!date.ok()) return std::nullopt;
  if (text.size() < 11 || (text[10] != 'T' && text[10] != 't' && !(sqlite && text[10] == ' '))) return std::nullopt;
  const int hour = digits(text, 11, 2);
  const int minute = digits(text, 14, 2);
  const int second = digits(text, 17, 2);
  if (hour < 0 || minute < 0 || second < 0 || !separator_at(text, 13, ':') || !separator_at(text, 16, ':')) {
    return std::nullopt;
  }
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  // Second 60 carries into the next minute, so 23:59:60 becomes 00:00:00 of the following day.
  Nanotime time = sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
  std::size_t pos = 19;
  if (separator_at(text, pos, '.')) {
    const std::size_t start = ++pos;
    long long scale = 100'000'000;
    while (pos < text.size() && text::is_ascii_digit(text[pos])) {
      // ".5" adds 5 * 100,000,000 ns. After nine digits scale is 0, so further digits are accepted
      // but add nothing.
      time += nanoseconds{(text[pos] - '0') * scale};
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  // A time without an offset is taken as UTC, and only with `sqlite` set, whether "T" or a space
  // stood before it.
  if (pos == text.size()) return sqlite ? std::optional<Nanotime>(time) : std::nullopt;
  if (text[pos] == 'Z' || text[pos] == 'z')
    return pos + 1 == text.size() ? std::optional<Nanotime>(time) : std::nullopt;
  if (text[pos] != '+' && text[pos] != '-') return std::nullopt;
  const int offset_hours = digits(text, pos + 1, 2);
  const int offset_minutes = digits(text, pos + 4, 2);
  if (offset_hours < 0 || offset_hours > 23 || offset_minutes < 0 || offset_minutes > 59 ||
      !separator_at(text, pos + 3, ':') || pos + 6 != text.size()) {
    return std::nullopt;
  }
  const minutes offset{offset_hours * 60 + offset_minutes};
  // A "+" offset is ahead of UTC and has to be subtracted: 13:05+02:00 is 11:05 UTC.
  return text[pos] == '+' ? time - offset : time + offset;
}

}  // namespace

bool is_rfc3339(std::string_view text) { return read_time(text, false).has_value(); }

std::optional<Nanotime> parse_stored_time(std::string_view text) { return read_time(text, true); }

}  // namespace ferrowhistle::time_text
