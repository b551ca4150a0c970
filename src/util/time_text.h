#pragma once
// Times as the program writes them: UTC in RFC 3339 form with the offset "+00:00" (never "Z") and
// a fraction of the second of 3, 6 or 9 digits, the fewest that hold it exactly, left out when
// the time falls on a whole second.
#include <chrono>
#include <string>

namespace ferrowhistle::time_text {

using Nanotime = std::chrono::sys_time<std::chrono::nanoseconds>;

std::string rfc3339_utc(Nanotime time);
// The current time in that form.
std::string now_rfc3339_utc();

}  // namespace ferrowhistle::time_text
