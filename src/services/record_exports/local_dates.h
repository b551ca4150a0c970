#pragma once
// A record's time as the pages showed it in the user's own way of writing dates: the page reads its
// locale's pattern once (which fields, in which order, with which separators, widths, hour cycle,
// day-period words and digits) and the core writes every time of an export with it, in the
// program's local time zone.
#include <nlohmann/json.hpp>

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ferrowhistle::record_exports {

struct DatePart {
  enum class Kind { Literal, Year, Month, Day, Hour, Minute, Second, DayPeriod };
  Kind kind = Kind::Literal;
  std::string literal;
  int width = 1;  // 2: at least two digits (for the year: the last two only)
};

struct DatePattern {
  std::vector<DatePart> parts;
  enum class HourCycle { H11, H12, H23, H24 };
  HourCycle hour_cycle = HourCycle::H12;
  std::array<std::string, 2> day_periods{"AM", "PM"};
  std::array<std::string, 10> digits{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
};

// The pattern as the page sends it: {parts: [{literal} | {field, width}], hourCycle, dayPeriods,
// digits}; the error names what is wrong.
std::expected<DatePattern, std::string> read_date_pattern(const nlohmann::json& value);

// The stored time in the pattern in local time; a text that is not a time as it is (the pages did
// the same with a time they could not read).
std::string local_date_text(const DatePattern& pattern, std::string_view stored_time);

}  // namespace ferrowhistle::record_exports
