#pragma once
// Whole numbers as sentences show them: "1,234,567".
#include <cstdint>
#include <string>

namespace ferrowhistle::text {

inline std::string group_thousands(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t index = 0; index < digits.size(); ++index) {
    if (index > 0 && (digits.size() - index) % 3 == 0) grouped += ',';
    grouped += digits[index];
  }
  return grouped;
}

}  // namespace ferrowhistle::text
