#include "services/whisper/prompt_budget.h"

#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::whisper {

std::optional<std::string> fit_prompt_to_tokens(const PromptAtCap& at_cap, std::size_t max_cap, std::size_t budget,
                                                const TokenCount& count) {
  if (budget == 0 || max_cap == 0) return std::nullopt;
  // Too small a cap gives no prompt (items are never cut), too large one too many tokens.
  std::optional<std::string> best;
  const auto too_large = [&](std::size_t cap) {
    std::optional<std::string> prompt = at_cap(cap);
    if (!prompt || prompt->empty()) return false;
    if (count(*prompt) > budget) return true;
    best = std::move(prompt);
    return false;
  };
  // A token is at least one byte, so a prompt of budget characters or fewer may fit; start there.
  std::size_t low = 0;             // largest cap known not too large
  std::size_t high = max_cap + 1;  // smallest cap known too large
  for (std::size_t cap = std::min(budget, max_cap);; cap = std::min(cap * 2, max_cap)) {
    if (too_large(cap)) {
      high = cap;
      break;
    }
    low = cap;
    if (cap == max_cap) return best;
  }
  while (high - low > 1) {
    const std::size_t middle = low + (high - low) / 2;
    (too_large(middle) ? high : low) = middle;
  }
  return best;
}

std::string prompt_tail_text(std::optional<std::string_view> previous_text, std::size_t tail) {
  if (!previous_text) return {};
  const std::size_t chars = utf8::scalar_count(*previous_text);
  return std::string(
      text::trim_white_space(chars > tail ? utf8::skip_chars(*previous_text, chars - tail) : *previous_text));
}

}  // namespace ferrowhistle::whisper
