#pragma once
// The layout of one log record:
//   "[2026-03-01T09:15:02Z INFO  ferrowhistle::app] message\n"
// Continuation lines of a multi-line message are indented by four blanks. Messages carry text
// from outside (pages, files, servers), so a record is one record whatever they hold: control
// characters other than line feed and tab are written escaped ("\r", "\x1b"), and a message is
// cut after kMaxMessageBytes, which keeps any single record far below the log's rotation size.
#include <spdlog/details/log_msg.h>

#include <cstddef>
#include <string>

namespace ferrowhistle::log {

enum class Colour { Off, On };

inline constexpr std::size_t kMaxMessageBytes = 16 * 1024;

std::string format_record(const spdlog::details::log_msg& record, Colour colour);

}  // namespace ferrowhistle::log
