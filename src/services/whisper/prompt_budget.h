#pragma once
// The initial prompt within the decoder's budget in tokens. whisper.cpp keeps only the last half
// text context of a prompt's tokens (224 for every released model) and cuts the rest itself, after
// tokenising the whole text on every window; a prompt of thousands of characters then costs time
// and an error line on each window, and its cut drops the front of the ordered term list. Here the
// prompt is chosen once with the pass's own rules at the largest character cap whose tokens fit.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "services/whisper/prompt_terms.h"

namespace ferrowhistle::whisper {

// The tokens of the previous text a window's prompt keeps at most; the rest of the budget is the
// terms'.
inline constexpr std::size_t kPromptTailTokens = 64;

// The prompt a pass would use at a given character cap (absent or empty: none).
using PromptAtCap = std::function<std::optional<std::string>(std::size_t cap)>;
using TokenCount = std::function<std::size_t(std::string_view text)>;

// The prompt `at_cap` gives at the largest cap up to `max_cap` whose text counts at most `budget`
// tokens; absent when even the smallest prompt does not fit or there is none. The prompt grows
// with its cap, so the cap is found by doubling and halving: a few counts of short texts.
std::optional<std::string> fit_prompt_to_tokens(const PromptAtCap& at_cap, std::size_t max_cap, std::size_t budget,
                                                const TokenCount& count);

// The end of the previous text that primes a window: its last `tail` characters, trimmed; empty
// when there is none.
std::string prompt_tail_text(std::optional<std::string_view> previous_text, std::size_t tail);

}  // namespace ferrowhistle::whisper
