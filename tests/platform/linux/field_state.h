#pragma once
// What the text field program (tests/tools/text_field_app.cpp) last wrote to its state file: its
// text, selection start and selection length (UTF-16 units).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ferrowhistle::testing {

struct FieldState {
  std::string text;
  int start = -1;
  int length = -1;
  bool operator==(const FieldState&) const = default;
};

inline FieldState read_field_state(const std::filesystem::path& file) {
  std::ifstream in(file);
  const std::string all((std::istreambuf_iterator<char>(in)), {});
  FieldState state;
  const auto second = all.rfind('\t');
  const auto first = second == std::string::npos || second == 0 ? std::string::npos : all.rfind('\t', second - 1);
  if (first == std::string::npos) return state;
  state.text = all.substr(0, first);
  state.start = std::stoi(all.substr(first + 1, second - first - 1));
  state.length = std::stoi(all.substr(second + 1));
  return state;
}

}  // namespace ferrowhistle::testing
