/*
 * Cleans decoded text through a fixed chain of filters, each working on what the one before it
 * left. The medical fixes and the echoed-sentence step are conditional.
 */
#include "services/engine/hallucination_filter.h"

#include "services/engine/edition_flags.h"
#include "services/engine/hallucination_steps.h"
#include "services/engine/medical_fixes.h"
#include "services/engine/repetition_stripping.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::engine {

std::string filter_hallucinations(std::string_view decoded, bool window_continues) {
  const bool healthcare = healthcare_edition_active.load();
  const std::string clean = utf8::sanitize(decoded);
  std::string text(text::trim_white_space(clean));
  // Blank input ends here, so the chain starts on text that has something in it.
  if (text.empty()) return text;

  if (healthcare) text = apply_medical_repeat_fixes(text);
  text = filters::drop_repeated_sentences(text);
  text = filters::strip_suspicious_tail_sentence(text);
  text = strip_repetitions_per_line(text);
  text = filters::strip_window_end_loop(text);
  if (window_continues) text = filters::strip_echoed_final_sentence(text);
  text = filters::strip_outro_phrases(text);
  text = filters::strip_repeated_tail_words(text);
  // Last in the chain, so it judges the text as the earlier removals left it.
  return filters::drop_whole_silence_phrase(text);
}

}  // namespace ferrowhistle::engine
