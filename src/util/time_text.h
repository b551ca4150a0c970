#pragma once
// Times as the program writes them: UTC in RFC 3339 form with the offset "+00:00" (never "Z") and
// a fraction of the second of 3, 6 or 9 digits, the fewest that hold it exactly, left out when
// the time falls on a whole second.
#include <fmt/format.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::time_text {

using Nanotime = std::chrono::sys_time<std::chrono::nanoseconds>;

inline std::string rfc3339_utc(Nanotime time) {
  using namespace std::chrono;
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<nanoseconds> clock{time - day};
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                 static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                 clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  const long long nanos = clock.subseconds().count();
  if (nanos % 1'000'000'000 != 0) {
    if (nanos % 1'000'000 == 0) {
      text += fmt::format(".{:03}", nanos / 1'000'000);
    } else if (nanos % 1'000 == 0) {
      text += fmt::format(".{:06}", nanos / 1'000);
    } else {
      text += fmt::format(".{:09}", nanos);
    }
  }
  text += "+00:00";
  return text;
}

// True for a date and time in RFC 3339 form ("2024-02-29T13:05:00Z", "...T13:05:00.5+02:00"):
// a real calendar date, a time of day (second 60 allowed for a leap second) and an offset.
bool is_rfc3339(std::string_view text);

// The instant of a stored time: RFC 3339 as above, or SQLite's "2024-02-29 13:05:00" (UTC);
// none for any other text.
std::optional<Nanotime> parse_stored_time(std::string_view text);

// The current time in that form.
inline std::string now_rfc3339_utc() {
  return rfc3339_utc(std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()));
}

}  // namespace ferrowhistle::time_text
