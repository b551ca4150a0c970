/*
 * Cleans decoded text by passing one string through a fixed chain of steps, each working on what
 * the one before left. Text that is empty once trimmed returns before any step runs.
 */
#include "services/recognition_filters/hallucination_filter.h"

#include "services/recognition_filters/hallucination_steps.h"
#include "services/recognition_filters/medical_fixes.h"
#include "services/recognition_filters/repetition_stripping.h"
#include "util/trim.h"
#include "util/utf8.h"

namespace ferrowhistle::recognition_filters {

std::string filter_hallucinations(std::string_view decoded, bool window_continues, bool medical_fixes) {
  // The steps expect valid UTF-8, so broken bytes are dealt with before anything else.
  const std::string clean = utf8::sanitize(decoded);
  std::string text(text::trim_white_space(clean));
  if (text.empty()) return text;

  if (medical_fixes) text = apply_medical_repeat_fixes(text);
  text = drop_repeated_sentences(text);
  text = strip_suspicious_tail_sentence(text);
  text = strip_repetitions_per_line(text);
  text = strip_window_end_loop(text);
  if (window_continues) text = strip_echoed_final_sentence(text);
  text = strip_outro_phrases(text);
  text = strip_repeated_tail_words(text);
  // Runs last, so a silence phrase left over by the earlier cuts is emptied too.
  return drop_whole_silence_phrase(text);
}

}  // namespace ferrowhistle::recognition_filters
