/*
 * Renders an audit log as CSV or JSON text, piece by piece, without writing to a file itself. The
 * caller joins opening(), one entry() for each record and closing(), in that order, with a fresh
 * writer for each output. The pieces share a count of entries, which places the commas between
 * JSON objects and picks the right end of the list. Line breaks come before an entry, not after
 * it, so a piece need not know whether another follows.
 */
#include "services/record_exports/audit_formats.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "services/record_exports/page_text.h"

namespace ferrowhistle::record_exports {
namespace {

// The column order must match the field array in AuditFileWriter::entry. There is no line break at
// the end, as each row brings its own in front.
constexpr std::string_view kCsvHeader =
    "Timestamp,Event Type,Edition,Audio Source,Duration (sec),Word Count,Network Status,App Version,OS Version,"
    "Checksum";

// RFC 4180: a field with a comma, a double quote or a line break is quoted, inner quotes doubled.
std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    // The extra quote goes in front of the original: say "hi" becomes "say ""hi""".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// The duration as the pages got it: null unless a finite number.
std::optional<double> received_duration(const audit::AuditLogEntry& entry) {
  // JSON has no NaN or infinity, so those count as missing: null in JSON and an empty field in
  // CSV.
  if (!entry.audio_duration_secs || !std::isfinite(*entry.audio_duration_secs)) return std::nullopt;
  return entry.audio_duration_secs;
}

// Writes the key and colon only; the caller adds the value and the comma.
void member(std::string& out, std::string_view indent, std::string_view key) {
  out += indent;
  append_page_json_string(out, key);
  out += ": ";
}

void append_summary(std::string& out, const audit::AuditStats& stats) {
  constexpr std::string_view kIndent = "    ";
  out += "{\n";
  member(out, kIndent, "total_events");
  // Passes through a double, which holds whole numbers exactly up to 2^53.
  out += page_number(static_cast<double>(stats.total_events)) + ",\n";
  member(out, kIndent, "total_transcriptions");
  out += page_number(static_cast<double>(stats.total_transcriptions)) + ",\n";
  member(out, kIndent, "total_audio_seconds");
  out += (std::isfinite(stats.total_audio_seconds) ? page_number(stats.total_audio_seconds) : "null") + ",\n";
  member(out, kIndent, "total_words");
  out += page_number(static_cast<double>(stats.total_words)) + ",\n";
  for (const auto& [key, value] :
       {std::pair{"first_event", &stats.first_event}, std::pair{"last_event", &stats.last_event}}) {
    member(out, kIndent, key);
    if (*value) {
      append_page_json_string(out, **value);
    } else {
      out += "null";
    }
    // The comma is unconditional because chain_valid still follows; a new last member would have
    // to move that rule along.
    out += ",\n";
  }
  member(out, kIndent, "chain_valid");
  out += stats.chain_valid ? "true" : "false";
  out += "\n  }";
}

void append_json_entry(std::string& out, const audit::AuditLogEntry& entry) {
  constexpr std::string_view kIndent = "      ";
  out += "    {\n";
  // `last` leaves out the comma, which JSON does not allow before a closing brace.
  const auto text = [&](std::string_view key, const std::string& value, bool last = false) {
    member(out, kIndent, key);
    append_page_json_string(out, value);
    out += last ? "\n" : ",\n";
  };
  text("id", entry.id);
  text("event_type", entry.event_type);
  text("edition", entry.edition);
  text("audio_source", entry.audio_source);
  member(out, kIndent, "audio_duration_secs");
  const auto duration = received_duration(entry);
  out += (duration ? page_number(*duration) : "null") + ",\n";
  member(out, kIndent, "word_count");
  out += (entry.word_count ? page_number(static_cast<double>(*entry.word_count)) : "null") + ",\n";
  text("network_status", entry.network_status);
  text("app_version", entry.app_version);
  text("os_version", entry.os_version);
  text("checksum", entry.checksum);
  text("created_at", entry.created_at, true);
  out += "    }";
}

}  // namespace

std::string page_fixed(double value, int digits) {
  // Turning away values from 1e21 up also limits the text below to 21 digits before the point,
  // which the buffer size relies on.
  if (!std::isfinite(value) || std::fabs(value) >= 1e21) return page_number(value);
  if (value < 0) {
    // Rounding the magnitude sends negative halves away from zero: -2.5 with 0 digits gives "-3".
    const std::string magnitude = page_fixed(-value, digits);
    return "-" + magnitude;
  }
  // The exact decimal value of the double, far enough to see whether the rest is a half.
  char exact[512];
  // Printing with just `digits` places would leave ties to the library's own rounding. The 400
  // extra places put its rounding far from the digit that decides. With up to 21 digits in front,
  // `digits` must stay below 90 to fit the buffer.
  std::snprintf(exact, sizeof exact, "%.*f", digits + 400, value);
  std::string text(exact);
  const std::size_t point = text.find('.');
  std::string kept = text.substr(0, point + 1 + static_cast<std::size_t>(digits));
  const std::string rest = text.substr(point + 1 + static_cast<std::size_t>(digits));
  // The first cut digit decides, and an exact half goes up: 0.125 with 2 digits gives "0.13".
  // 1.005 is stored as 1.00499..., so it gives "1.00".
  if (!rest.empty() && rest[0] >= '5') {
    // Up by one in the last kept digit, carrying to the left.
    bool carry = true;
    for (std::size_t i = kept.size(); carry && i > 0; --i) {
      char& digit = kept[i - 1];
      if (digit == '.') continue;
      carry = digit == '9';
      digit = carry ? '0' : static_cast<char>(digit + 1);
    }
    // The carry ran past the first digit: 9.996 with 2 digits keeps "9.99", which turns into
    // "0.00" and then "10.00".
    if (carry) kept = "1" + kept;
  }
  // The cut above keeps the point even when no digits follow it.
  if (digits == 0 && kept.back() == '.') kept.pop_back();
  return kept;
}

std::string page_iso_time(std::int64_t unix_ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> time{milliseconds(unix_ms)};
  // Rounds down, not towards zero, so times before 1970 get the right day and a positive clock: -1
  // gives 1969-12-31T23:59:59.999Z.
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> clock{time - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                     clock.minutes().count(), clock.seconds().count(), clock.subseconds().count());
}

// The time and the summary show up in JSON only; without a summary that member is null.
AuditFileWriter::AuditFileWriter(AuditFormat format, std::string generated_at, std::optional<audit::AuditStats> summary)
    : format_(format), generated_at_(std::move(generated_at)), summary_(std::move(summary)) {}

std::string AuditFileWriter::opening() const {
  if (format_ == AuditFormat::Csv) return std::string(kCsvHeader);
  std::string out = "{\n";
  member(out, "  ", "report_type");
  append_page_json_string(out, "Ferrowhistle Privacy Audit Log");
  out += ",\n";
  member(out, "  ", "generated_at");
  append_page_json_string(out, generated_at_);
  out += ",\n";
  member(out, "  ", "summary");
  if (summary_) {
    append_summary(out, *summary_);
  } else {
    out += "null";
  }
  out += ",\n";
  member(out, "  ", "entries");
  // No line break after the bracket, so that a log without entries closes as "[]".
  out += "[";
  return out;
}

std::string AuditFileWriter::entry(const audit::AuditLogEntry& entry) {
  // Must run once for each entry and in output order, since closing() reads the count too.
  const bool first = entries_++ == 0;
  std::string out;
  if (format_ == AuditFormat::Json) {
    out += first ? "\n" : ",\n";
    append_json_entry(out, entry);
    return out;
  }
  const auto duration = received_duration(entry);
  // Ten fields in the order of kCsvHeader. The entry's id has no column; it appears in JSON only.
  const std::string fields[] = {
      csv_field(entry.created_at),
      csv_field(entry.event_type),
      csv_field(entry.edition),
      csv_field(entry.audio_source),
      duration ? csv_field(page_fixed(*duration, 2)) : std::string(),
      entry.word_count ? csv_field(page_number(static_cast<double>(*entry.word_count))) : std::string(),
      csv_field(entry.network_status),
      csv_field(entry.app_version),
      csv_field(entry.os_version),
      csv_field(entry.checksum),
  };
  out += "\n";
  out += fmt::format("{}", fmt::join(fields, ","));
  return out;
}

std::string AuditFileWriter::closing() const {
  if (format_ == AuditFormat::Csv) return "";
  // After an entry the bracket needs its own line; with none it directly follows the "[" of
  // opening().
  return entries_ > 0 ? "\n  ]\n}" : "]\n}";
}

}  // namespace ferrowhistle::record_exports
