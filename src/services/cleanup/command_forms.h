#pragma once
// The retraction command "scratch that" said as a command (at a sentence start, optionally
// followed by the spoken word period or full stop) is written in one canonical form, "scratch
// that.", which the spoken punctuation and self-correction passes rely on. The same words in
// ordinary speech ("scratch that idea", "scratch that's fine") are left alone.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ferrowhistle::cleanup {

// Never fails; an empty text gives an empty text. Invalid UTF-8 comes out as U+FFFD.
std::string apply_command_forms(std::string_view text);

// The run of letters starting at `pos`, lowercased (full Unicode mapping), and the position just
// after it; absent when no letter stands at `pos`. Digits end the run.
struct LettersWord {
  std::string lower;
  std::size_t end;
};
std::optional<LettersWord> letters_word_at(std::string_view text, std::size_t pos);

// The position after the character at `pos` when it is one of , . ; ! — otherwise `pos`.
std::size_t skip_one_mark(std::string_view text, std::size_t pos);

}  // namespace ferrowhistle::cleanup
