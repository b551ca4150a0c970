#pragma once
// Numbers as sentences show them: "1,234,567", and sizes as "1.5 GB".
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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

// A size as the pages write it (byteSize in ui/src/kit/format.ts, held to the same table of cases):
// in multiples of 1,024 with one decimal and thousands grouped, "1.5 GB" for 1,624,555,275 bytes, in
// the largest unit it makes at least 1.0 of once rounded to the nearest tenth (halves up); below
// 1.0 KB in bytes.
inline std::string byte_size_text(std::uint64_t bytes) {
  struct Unit {
    std::string_view name;
    std::uint64_t size;
  };
  constexpr std::array kUnits{Unit{"KB", 1ULL << 10}, Unit{"MB", 1ULL << 20}, Unit{"GB", 1ULL << 30}};
  // In tenths of `size`, rounded; exact in whole numbers up to sizes no disk holds.
  const auto tenths = [bytes](std::uint64_t size) {
    return (bytes / size) * 10 + ((bytes % size) * 10 + size / 2) / size;
  };
  const Unit* chosen = nullptr;
  for (const Unit& unit : kUnits) {
    if (tenths(unit.size) >= 10) chosen = &unit;
  }
  if (chosen == nullptr) return group_thousands(bytes) + (bytes == 1 ? " byte" : " bytes");
  const std::uint64_t shown = tenths(chosen->size);
  return group_thousands(shown / 10) + "." + std::to_string(shown % 10) + " " + std::string(chosen->name);
}

}  // namespace ferrowhistle::text
