#pragma once
// The layout of one log record:
//   "[2026-03-01T09:15:02Z INFO  ferrowhistle::app] message\n"
// Continuation lines of a multi-line message are indented by four blanks.
#include <spdlog/details/log_msg.h>

#include <string>

namespace ferrowhistle::log {

enum class Colour { Off, On };

std::string format_record(const spdlog::details::log_msg& record, Colour colour);

}  // namespace ferrowhistle::log
