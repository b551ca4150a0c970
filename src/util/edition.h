#pragma once
// The edition is a build constant (FW_EDITION); it decides identifiers and tables.
#include <array>
#include <string_view>

namespace ferrowhistle::edition {

#ifndef FW_EDITION
#define FW_EDITION "insurance"
#endif

constexpr std::string_view kEdition = FW_EDITION;

// The program's application id: it names the data folder, the desktop entry and the running
// instance's socket.
constexpr std::string_view application_id() {
  if (kEdition == "general") return "com.ferrowhistle.desktop";
  if (kEdition == "legal") return "com.ferrowhistle.legal";
  if (kEdition == "healthcare") return "com.ferrowhistle.healthcare";
  if (kEdition == "finance") return "com.ferrowhistle.finance";
  return "com.ferrowhistle.insurance";
}

// The editions with a preloaded dictionary, in the order their ids and word lists are tested.
inline constexpr std::array<std::string_view, 4> kDictionaryEditions{"legal", "healthcare", "finance", "insurance"};

// The product name of the shell configuration.
constexpr std::string_view product_name() {
  if (kEdition == "legal") return "Ferrowhistle Legal";
  if (kEdition == "healthcare") return "Ferrowhistle Healthcare";
  if (kEdition == "finance") return "Ferrowhistle Finance";
  if (kEdition == "insurance") return "Ferrowhistle Insurance";
  return "Ferrowhistle";
}

}  // namespace ferrowhistle::edition
