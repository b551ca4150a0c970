#pragma once
// The decoder's initial prompt: a comma-separated list of names and dictionary terms. The engine
// keeps a prompt-term text (built-in names plus the user's best terms); every pass turns it into
// its own prompt within the pass's character cap. All counts are Unicode scalar values.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/database/records.h"

namespace ferrowhistle::whisper {

using database::DictionaryTerm;

// 217 characters; every prompt-term text begins with it.
inline constexpr std::string_view kBuiltinPromptTerms =
    "Ferrowhistle, Nuance, Dragon, DAX Copilot, Microsoft, Google, Apple, Amazon, OpenAI, ChatGPT, "
    "Anthropic, Claude, Meta, Siri, Alexa, Cortana, WhatsApp, LinkedIn, YouTube, GitHub, Copilot, HIPAA, "
    "GDPR, Whisper, GPT, LLM";
inline constexpr std::size_t kPromptTermLimit = 60;
inline constexpr std::size_t kPromptCharLimit = 800;

// Sort key of one term: higher goes first. `alternatives` is the number of its alternatives.
std::uint32_t prompt_term_score(std::string_view term, std::size_t alternatives);
// Whether x goes before y: higher score, more words, fewer trimmed characters, fewer characters,
// then byte order.
bool compare_prompt_terms(const DictionaryTerm& x, const DictionaryTerm& y);
// Stable.
void sort_prompt_terms(std::vector<const DictionaryTerm*>& terms);

// The built-in names followed by the best distinct terms, at most 60 of them and 800 characters
// in all. Never fails; an empty list gives the built-in names alone.
std::string build_whisper_prompt(const std::vector<DictionaryTerm>& terms);

// At most `cap` characters, cut between comma-separated items (an item is never cut).
std::string cap_prompt_to_chars(std::string_view text, std::size_t cap);

// What a pass builds its prompt from: the engine's prompt-term text, whether its model is small,
// and the larger term text for small models (built-in names plus the preloaded edition terms).
struct PromptSource {
  std::optional<std::string> terms;
  bool small_model = false;
  std::optional<std::string> small_model_terms;
};

// The prompt before the pass's cut: the terms as they are, or for a small model as much of the
// small-model text as leaves room for the user's own terms within `cap`.
std::optional<std::string> build_initial_prompt(const PromptSource& source, std::size_t cap);
// build_initial_prompt cut to `cap`; absent when nothing or an empty text results.
std::optional<std::string> capped_prompt(const PromptSource& source, std::size_t cap);
// The capped prompt followed by the last `tail` characters of the previous text. The cap limits
// the base only.
std::optional<std::string> compose_chunk_prompt(const PromptSource& source,
                                                std::optional<std::string_view> previous_text, std::size_t cap,
                                                std::size_t tail);

}  // namespace ferrowhistle::whisper
