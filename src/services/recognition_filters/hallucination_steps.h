#pragma once
// The single steps of filter_hallucinations, in the order it runs them. Each takes valid UTF-8
// and returns its input unchanged when its rule does not fire.
#include <string>
#include <string_view>

namespace ferrowhistle::recognition_filters {

// A sentence (3 or more keys) equal by keys to the previous kept sentence is dropped.
std::string drop_repeated_sentences(std::string_view text);
// A last clause opening like a decoder run-on whose ending words already occur earlier.
std::string strip_suspicious_tail_sentence(std::string_view text);
// Sentences after the first k that all largely repeat those first k sentences.
std::string strip_window_end_loop(std::string_view text);
// A final sentence that mostly echoes the end of what came before (windows with more audio).
std::string strip_echoed_final_sentence(std::string_view text);
// Sign-offs such as "thanks for watching" at the end of the text.
std::string strip_outro_phrases(std::string_view text);
// A run of final words that repeats words before it.
std::string strip_repeated_tail_words(std::string_view text);
// Trims the text; empty when the whole text is a stock silence phrase.
std::string drop_whole_silence_phrase(std::string_view text);

}  // namespace ferrowhistle::recognition_filters
