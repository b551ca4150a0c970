/*
 * Lays out one spdlog record as text: UTC time, level, target and message. The message is cut to
 * kMaxMessageBytes first and escaped after, so the escaped text can be longer than that limit.
 * Line feeds inside it become indented continuation lines, which sets them apart from the start of
 * a record.
 */
#include "core/log_record.h"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

namespace ferrowhistle::log {
namespace {

std::string_view level_name(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
      return "TRACE";
    case spdlog::level::debug:
      return "DEBUG";
    case spdlog::level::info:
      return "INFO";
    case spdlog::level::warn:
      return "WARN";
    case spdlog::level::err:
    case spdlog::level::critical:
      return "ERROR";
    default:
      return "";
  }
}

std::string_view level_colour(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
      return "\x1b[35m";
    case spdlog::level::debug:
      return "\x1b[34m";
    case spdlog::level::info:
      return "\x1b[32m";
    case spdlog::level::warn:
      return "\x1b[33m";
    default:
      return "\x1b[31m";
  }
}

// The length of the message's first `limit` bytes, shortened to end on a whole UTF-8 character.
std::size_t cut_point(std::string_view message, std::size_t limit) {
  if (message.size() <= limit) return message.size();
  // message[end] is the first byte left out, and a continuation byte there means the cut splits a
  // character. With three-byte characters and a limit of 4, end steps back to 3.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(message[end]) & 0xC0) == 0x80) --end;
  return end;
}

void append_escaped(std::string& out, char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (c == '\n') {
    out += "\n    ";
  } else if (c == '\r') {
    // A raw carriage return would let the rest of the message overwrite the line on a terminal.
    out += "\\r";
  } else if ((byte < 0x20 && c != '\t') || byte == 0x7f) {
    // An escape byte shows as \x1b instead of starting a terminal sequence. Bytes from 0x80 up
    // pass unchanged, which keeps UTF-8 text readable.
    out += fmt::format("\\x{:02x}", byte);
  } else {
    out.push_back(c);
  }
}

}  // namespace

std::string format_record(const spdlog::details::log_msg& record, Colour colour) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(record.time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  std::string out = fmt::format("[{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z ", utc.tm_year + 1900, utc.tm_mon + 1,
                                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  if (colour == Colour::On) out += level_colour(record.level);
  // Only the name is padded; colour codes inside the field would count towards its width.
  out += fmt::format("{:<5}", level_name(record.level));
  if (colour == Colour::On) out += "\x1b[0m";
  out.push_back(' ');
  out.append(record.logger_name.data(), record.logger_name.size());
  out += "] ";
  const std::string_view message(record.payload.data(), record.payload.size());
  const std::size_t kept = cut_point(message, kMaxMessageBytes);
  for (char c : message.substr(0, kept)) append_escaped(out, c);
  if (kept < message.size()) out += fmt::format("... [{} more bytes cut]", message.size() - kept);
  out.push_back('\n');
  return out;
}

}  // namespace ferrowhistle::log
