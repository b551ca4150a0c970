/*
 * Turns shortcut text into a modifier mask and a key name, and turns text into the words shown to
 * the user. Parsing splits at each plus, lowercases the piece and tries it as a modifier before
 * trying it as a key. Display splits the same way but does not check the text, so it also works on
 * shortcuts that parsing refuses.
 */
#include "services/shortcuts/shortcut.h"

#include <array>
#include <utility>

#include "platform/platform_words.h"
#include "util/text_case.h"
#include "util/text_limits.h"

namespace ferrowhistle::shortcuts {
namespace {

// Expects a lowercase word and returns 0 for one that is no modifier. The array has room for 13
// and lists 11; the two left over pair an empty name with 0, so an empty word also gives 0.
unsigned modifier_for(std::string_view word) {
  constexpr std::array<std::pair<std::string_view, unsigned>, 13> words = {{
      // The pages show Cmd and Meta as Super, and CommandOrControl as Ctrl: grab what they show.
      {"cmd", kSuper},
      {"command", kSuper},
      {"super", kSuper},
      {"meta", kSuper},
      {"cmdorctrl", kControl},
      {"commandorcontrol", kControl},
      {"ctrl", kControl},
      {"control", kControl},
      {"alt", kOption},
      {"option", kOption},
      {"shift", kShift},
  }};
  for (const auto& [name, modifier] : words) {
    if (name == word) return modifier;
  }
  return 0;
}

// The canonical key name for a key word, or empty.
std::string key_for(std::string_view word) {
  if (word.size() == 1 && ((word[0] >= 'a' && word[0] <= 'z') || (word[0] >= '0' && word[0] <= '9'))) {
    return std::string(word);
  }
  if (word.size() >= 2 && word.size() <= 3 && word[0] == 'f') {
    const std::string_view digits = word.substr(1);
    // Accepts "f1" to "f12"; "f01" and "f13" give an empty name. Checking for digits first keeps
    // std::stoi from throwing on a word like "fn".
    if (digits.find_first_not_of("0123456789") == std::string_view::npos && digits[0] != '0') {
      const int number = std::stoi(std::string(digits));
      if (number >= 1 && number <= 12) return std::string(word);
    }
    return "";
  }
  constexpr std::array<std::pair<std::string_view, std::string_view>, 32> aliases = {{
      {"space", "space"},
      {"enter", "return"},
      {"return", "return"},
      {"tab", "tab"},
      {"esc", "escape"},
      {"escape", "escape"},
      {"backspace", "backspace"},
      {"delete", "delete"},
      {"up", "up"},
      {"arrowup", "up"},
      {"down", "down"},
      {"arrowdown", "down"},
      {"left", "left"},
      {"arrowleft", "left"},
      {"right", "right"},
      {"arrowright", "right"},
      {"-", "minus"},
      {"minus", "minus"},
      {"=", "equal"},
      {"equal", "equal"},
      {"[", "bracketleft"},
      {"bracketleft", "bracketleft"},
      {"]", "bracketright"},
      {"bracketright", "bracketright"},
      {"\\", "backslash"},
      {"backslash", "backslash"},
      {";", "semicolon"},
      {"semicolon", "semicolon"},
      {"'", "quote"},
      {"quote", "quote"},
      {",", "comma"},
      {"comma", "comma"},
  }};
  // Aliases share one canonical name, so "Ctrl+Esc" and "Ctrl+Escape" parse to equal chords. That
  // equality is what change_global_shortcut and the marker comparison rest on.
  for (const auto& [name, key] : aliases) {
    if (name == word) return std::string(key);
  }
  if (word == "." || word == "period") return "period";
  if (word == "/" || word == "slash") return "slash";
  if (word == "`" || word == "backquote") return "backquote";
  return "";
}

}  // namespace

std::expected<Shortcut, std::string> parse_shortcut(std::string_view text) {
  if (text.empty()) return std::unexpected(std::string("Empty shortcut string"));
  Shortcut shortcut;
  std::size_t start = 0;
  // Empty pieces are not skipped here, unlike in parse_marker_hotkey: "Ctrl+" ends in an empty
  // piece and is refused as an unknown key.
  while (start <= text.size()) {
    const std::size_t plus = std::min(text.find('+', start), text.size());
    const std::string piece = text::lowercase_full(text.substr(start, plus - start));
    if (const unsigned modifier = modifier_for(piece); modifier != 0) {
      shortcut.modifiers |= modifier;
    } else if (std::string key = key_for(piece); !key.empty()) {
      // A later key replaces an earlier one, so "Ctrl+A+B" means Ctrl with b. Modifiers add up, in
      // any position.
      shortcut.key = std::move(key);
    } else {
      return std::unexpected("Unknown key: " + text::quoted_prefix(piece));
    }
    start = plus + 1;
  }
  // "Ctrl" alone stops here; "A" alone passes and stops at the next check.
  if (shortcut.key.empty()) return std::unexpected(std::string("No key specified in shortcut"));
  if (shortcut.modifiers == 0) return std::unexpected(std::string("At least one modifier key is required"));
  return shortcut;
}

std::string normalize_modifier_name(std::string_view piece) {
  const std::string lower = text::ascii_lowercase(piece);
  if (lower == "cmdorctrl" || lower == "commandorcontrol" || lower == "ctrl" || lower == "control") {
    return std::string(platform::words::kPrimaryKey);
  }
  if (lower == "cmd" || lower == "meta" || lower == "super" || lower == "command") {
    return std::string(platform::words::kSystemKey);
  }
  if (lower == "alt" || lower == "option") return std::string(platform::words::kOptionKey);
  // Anything else, Shift and the keys included, keeps the spelling it came with.
  return std::string(piece);
}

std::string display_shortcut(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t plus = std::min(text.find('+', start), text.size());
    // start is 0 only for the first piece, so every later one gets its plus, even when it is
    // empty.
    if (start != 0) out.push_back('+');
    out += normalize_modifier_name(text.substr(start, plus - start));
    start = plus + 1;
  }
  return out;
}

}  // namespace ferrowhistle::shortcuts
