#pragma once
// Text constants joined at compile time, so that a message built from shared words is still a
// constant: joined<"Unlock ", kSecretStore, " and try again.">.
#include <algorithm>
#include <cstddef>
#include <string_view>

namespace ferrowhistle::text {

// A string literal that can be a template argument.
template <std::size_t N>
struct FixedText {
  char chars[N]{};
  constexpr FixedText(const char (&text)[N]) { std::copy_n(text, N, chars); }
  constexpr std::string_view view() const { return {chars, N - 1}; }
  constexpr operator std::string_view() const { return view(); }
};

namespace joined_detail {

template <FixedText... Parts>
struct Joined {
  static constexpr std::size_t size = (std::size_t{0} + ... + Parts.view().size());
  struct Storage {
    char chars[size + 1]{};
  };
  static constexpr Storage storage = [] {
    Storage out{};
    std::size_t at = 0;
    ((std::copy_n(Parts.chars, Parts.view().size(), out.chars + at), at += Parts.view().size()), ...);
    return out;
  }();
};

}  // namespace joined_detail

template <FixedText... Parts>
inline constexpr std::string_view joined{joined_detail::Joined<Parts...>::storage.chars,
                                         joined_detail::Joined<Parts...>::size};

}  // namespace ferrowhistle::text
