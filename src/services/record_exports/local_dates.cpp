/*
 * Turns stored times into the date text a user is used to, in two steps. read_date_pattern checks
 * the page's JSON and builds a DatePattern, where optional settings that are missing keep the
 * struct's defaults. local_date_text then goes through the pattern's parts for each time and fills
 * them from the local calendar fields. The first step reports bad input as an error; the second
 * has no error and returns the stored text when it cannot convert it.
 */
#include "services/record_exports/local_dates.h"

#include <chrono>
#include <ctime>

#include "services/record_exports/page_text.h"
#include "util/time_text.h"

namespace ferrowhistle::record_exports {
namespace {

using Kind = DatePart::Kind;

constexpr std::pair<std::string_view, Kind> kFields[] = {
    {"year", Kind::Year},           {"month", Kind::Month},   {"day", Kind::Day},
    {"hour", Kind::Hour},           {"minute", Kind::Minute}, {"second", Kind::Second},
    {"dayPeriod", Kind::DayPeriod},
};

constexpr std::pair<std::string_view, DatePattern::HourCycle> kCycles[] = {
    {"h11", DatePattern::HourCycle::H11},
    {"h12", DatePattern::HourCycle::H12},
    {"h23", DatePattern::HourCycle::H23},
    {"h24", DatePattern::HourCycle::H24},
};

// A pattern is a few dozen parts of a few characters each.
constexpr std::size_t kMostParts = 40;
// Measured in bytes of UTF-8, so a text in a script with three-byte characters may hold 13 of
// them.
constexpr std::size_t kLongestText = 40;

std::expected<std::string, std::string> short_text(const nlohmann::json& value, std::string_view what) {
  if (!value.is_string()) return std::unexpected(std::string(what) + " must be a text");
  std::string text = value.get<std::string>();
  if (text.size() > kLongestText) return std::unexpected(std::string(what) + " is too long");
  return text;
}

// Replaces ASCII digits by the pattern's own, which are strings because a digit of another script
// can take several bytes. Other characters, such as a minus sign, are copied.
std::string with_digits(const DatePattern& pattern, std::string_view ascii) {
  std::string out;
  for (char c : ascii)
    out += (c >= '0' && c <= '9') ? pattern.digits[static_cast<std::size_t>(c - '0')] : std::string(1, c);
  return out;
}

// The cycles differ at midnight and noon: hour 0 gives 0, 12, 0 and 24 in H11, H12, H23 and H24,
// and hour 12 gives 0, 12, 12 and 12. Hour 13 is 1 in the first two and stays 13 in the others.
int hour_in_cycle(int hour, DatePattern::HourCycle cycle) {
  switch (cycle) {
    case DatePattern::HourCycle::H11:
      return hour % 12;
    case DatePattern::HourCycle::H12:
      return hour % 12 == 0 ? 12 : hour % 12;
    case DatePattern::HourCycle::H23:
      return hour;
    case DatePattern::HourCycle::H24:
      return hour == 0 ? 24 : hour;
  }
  return hour;
}

}  // namespace

std::expected<DatePattern, std::string> read_date_pattern(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected("the date pattern must be an object");
  DatePattern pattern;
  const auto parts = value.find("parts");
  if (parts == value.end() || !parts->is_array() || parts->empty() || parts->size() > kMostParts) {
    return std::unexpected("the date pattern needs a list of parts");
  }
  for (const nlohmann::json& part : *parts) {
    if (!part.is_object()) return std::unexpected("a date part must be an object");
    DatePart read;
    // A part with a literal is read as one even if it names a field too; its kind stays at the
    // default, Literal.
    if (const auto literal = part.find("literal"); literal != part.end()) {
      auto text = short_text(*literal, "a literal");
      if (!text) return std::unexpected(text.error());
      read.literal = std::move(*text);
    } else {
      const auto field = part.find("field");
      if (field == part.end() || !field->is_string()) return std::unexpected("a date part needs a field or a literal");
      const std::string name = field->get<std::string>();
      bool known = false;
      for (const auto& [key, kind] : kFields) {
        if (name == key) {
          read.kind = kind;
          known = true;
        }
      }
      if (!known) return std::unexpected("unknown date field " + name);
      const auto width = part.find("width");
      if (width != part.end()) {
        // The type is tested first because get<int> throws on a text. A fraction form such as 2.0
        // is refused as well.
        if (!width->is_number_integer() || (width->get<int>() != 1 && width->get<int>() != 2)) {
          return std::unexpected("a field's width must be 1 or 2");
        }
        read.width = width->get<int>();
      }
    }
    pattern.parts.push_back(std::move(read));
  }
  // A missing cycle keeps H12, but a null one is an error, unlike the digits below, where null
  // counts as missing.
  if (const auto cycle = value.find("hourCycle"); cycle != value.end()) {
    bool known = false;
    for (const auto& [key, kind] : kCycles) {
      if (cycle->is_string() && cycle->get<std::string>() == key) {
        pattern.hour_cycle = kind;
        known = true;
      }
    }
    if (!known) return std::unexpected("the hour cycle must be h11, h12, h23 or h24");
  }
  // The first text is for the hours before noon, the second for noon and later.
  if (const auto periods = value.find("dayPeriods"); periods != value.end()) {
    if (!periods->is_array() || periods->size() != 2) return std::unexpected("dayPeriods must hold two texts");
    for (std::size_t i = 0; i < 2; ++i) {
      auto text = short_text((*periods)[i], "a day period");
      if (!text) return std::unexpected(text.error());
      pattern.day_periods[i] = std::move(*text);
    }
  }
  // The place in the list is the digit's value: entry 0 replaces "0", entry 9 replaces "9".
  if (const auto digits = value.find("digits"); digits != value.end() && !digits->is_null()) {
    if (!digits->is_array() || digits->size() != 10) return std::unexpected("digits must hold ten texts");
    for (std::size_t i = 0; i < 10; ++i) {
      auto text = short_text((*digits)[i], "a digit");
      if (!text) return std::unexpected(text.error());
      pattern.digits[i] = std::move(*text);
    }
  }
  return pattern;
}

// The seconds are characters 17 and 18 of a time like "2024-03-09T14:05:07Z". They are looked at
// only once the form is known to be right, since substr throws when the text is shorter than its
// start.
std::string local_date_text(const DatePattern& pattern, std::string_view stored_time) {
  // The pages read only the standard form, and no leap second.
  if (!time_text::is_rfc3339(stored_time) || stored_time.substr(17, 2) == "60") return std::string(stored_time);
  const auto instant = time_text::parse_stored_time(stored_time);
  if (!instant) return std::string(stored_time);
  // Rounded down, not toward zero, so a time before 1970 with a fraction stays in its own second:
  // -0.5 s becomes -1, which is 23:59:59 UTC and not midnight.
  const std::time_t seconds =
      static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(instant->time_since_epoch()).count());
  std::tm local{};
  // Applies the zone's offset for that instant, so summer and winter times in one export can
  // differ in offset. It gives null when the year does not fit, and the stored text is kept.
  if (::localtime_r(&seconds, &local) == nullptr) return std::string(stored_time);
  std::string out;
  for (const DatePart& part : pattern.parts) {
    // Padding comes before the change of digits: padded counts bytes, and this way the zeros it
    // adds are turned into the pattern's digits too.
    const auto number = [&](std::int64_t value) {
      out += with_digits(pattern, padded(value, static_cast<std::size_t>(part.width)));
    };
    switch (part.kind) {
      case Kind::Literal:
        out += part.literal;
        break;
      case Kind::Year: {
        const std::int64_t year = static_cast<std::int64_t>(local.tm_year) + 1900;
        // 2024 gives 24 and 2005 gives 5, padded to "05". Adding 100 keeps the result from going
        // negative for years before 0: -1 gives 99.
        number(part.width == 2 ? ((year % 100) + 100) % 100 : year);
        break;
      }
      case Kind::Month:
        number(local.tm_mon + 1);
        break;
      case Kind::Day:
        number(local.tm_mday);
        break;
      case Kind::Hour:
        number(hour_in_cycle(local.tm_hour, pattern.hour_cycle));
        break;
      case Kind::Minute:
        number(local.tm_min);
        break;
      case Kind::Second:
        number(local.tm_sec);
        break;
      case Kind::DayPeriod:
        // Chosen by the hour of the day from 0 to 23, not by the hour as the cycle shows it.
        out += pattern.day_periods[local.tm_hour < 12 ? 0 : 1];
        break;
    }
  }
  return out;
}

}  // namespace ferrowhistle::record_exports
