#include "util/time_text.h"

#include <chrono>
#include <cstddef>

#include "util/unicode_class.h"

namespace ferrowhistle::time_text {
namespace {

// Reads `width` ASCII digits at pos; -1 when any is missing.
int digits(std::string_view text, std::size_t pos, std::size_t width) {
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

bool is_rfc3339(std::string_view text) {
  const int year = digits(text, 0, 4);
  const int month = digits(text, 5, 2);
  const int day = digits(text, 8, 2);
  if (year < 0 || month < 0 || day < 0 || !separator_at(text, 4, '-') || !separator_at(text, 7, '-')) return false;
  const std::chrono::year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return false;
  if (text.size() < 11 || (text[10] != 'T' && text[10] != 't')) return false;
  const int hour = digits(text, 11, 2);
  const int minute = digits(text, 14, 2);
  const int second = digits(text, 17, 2);
  if (hour < 0 || minute < 0 || second < 0 || !separator_at(text, 13, ':') || !separator_at(text, 16, ':')) {
    return false;
  }
  if (hour > 23 || minute > 59 || second > 60) return false;
  std::size_t pos = 19;
  if (separator_at(text, pos, '.')) {
    const std::size_t start = ++pos;
    while (pos < text.size() && text::is_ascii_digit(text[pos])) ++pos;
    if (pos == start) return false;
  }
  if (pos == text.size()) return false;
  if (text[pos] == 'Z' || text[pos] == 'z') return pos + 1 == text.size();
  if (text[pos] != '+' && text[pos] != '-') return false;
  const int offset_hours = digits(text, pos + 1, 2);
  const int offset_minutes = digits(text, pos + 4, 2);
  return offset_hours >= 0 && offset_hours <= 23 && offset_minutes >= 0 && offset_minutes <= 59 &&
         separator_at(text, pos + 3, ':') && pos + 6 == text.size();
}

}  // namespace ferrowhistle::time_text
