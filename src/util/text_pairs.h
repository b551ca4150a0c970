#pragma once
// Sets and maps keyed by a pair of texts (such as a correction's misheard text and its term),
// probed with two string_views so that a lookup copies neither text.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace ferrowhistle::text {

using TextPair = std::pair<std::string, std::string>;
using TextPairView = std::pair<std::string_view, std::string_view>;

struct TextPairHash {
  using is_transparent = void;
  std::size_t operator()(TextPairView pair) const noexcept {
    const std::size_t first = std::hash<std::string_view>{}(pair.first);
    const std::size_t second = std::hash<std::string_view>{}(pair.second);
    return first ^ (second + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
  }
  std::size_t operator()(const TextPair& pair) const noexcept { return (*this)(TextPairView(pair.first, pair.second)); }
};

struct TextPairEqual {
  using is_transparent = void;
  static TextPairView view(const TextPair& pair) { return {pair.first, pair.second}; }
  static TextPairView view(TextPairView pair) { return pair; }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    return view(a) == view(b);
  }
};

using TextPairSet = std::unordered_set<TextPair, TextPairHash, TextPairEqual>;

template <class Value>
using TextPairMap = std::unordered_map<TextPair, Value, TextPairHash, TextPairEqual>;

}  // namespace ferrowhistle::text
