/*
 * Carries one recognised take through the text passes in a fixed order, each pass working on the
 * text the one before it left. Spelled words and filled shortcuts travel as short tokens whose
 * real text waits in a placeholder list, and the last step puts that text back. The dictionary
 * pairs, term index and term set come from the caller's caches, while learned corrections and
 * typed shortcuts are read from the database for each take. The helpers at the end record doubled
 * words early in the chain, so that the dedupe near its end can tell a wanted double from a
 * stutter.
 */
#include "services/cleanup/postprocess.h"

#include <algorithm>
#include <array>

#include "core/log.h"
#include "services/cleanup/american_spelling.h"
#include "services/cleanup/chain_shortcuts.h"
#include "services/cleanup/cleanup_caches.h"
#include "services/cleanup/command_forms.h"
#include "services/cleanup/decoder_case.h"
#include "services/cleanup/dictionary_corrections.h"
#include "services/cleanup/edition_corrections.h"
#include "services/cleanup/edition_misrecognitions.h"
#include "services/cleanup/filler_words.h"
#include "services/cleanup/label_prefixes.h"
#include "services/cleanup/personal_corrections.h"
#include "services/cleanup/punctuation_cleanup.h"
#include "services/cleanup/self_corrections.h"
#include "services/cleanup/sign_offs.h"
#include "services/cleanup/spelling_mode.h"
#include "services/cleanup/spoken_formatting.h"
#include "services/cleanup/spoken_percent.h"
#include "services/cleanup/spoken_punctuation.h"
#include "services/cleanup/term_set.h"
#include "services/cleanup/text_expansions.h"
#include "services/cleanup/unsafe_corrections.h"
#include "services/context_rules/context_rules.h"
#include "services/context_rules/dose_units.h"
#include "services/context_rules/legal_citations.h"
#include "services/database/list_queries.h"
#include "services/dictionary/learning_targets.h"
#include "services/expander/spoken_shortcuts.h"
#include "services/recognition_filters/medical_fixes.h"
#include "services/recognition_filters/repetition_stripping.h"
#include "services/term_snap/term_snap.h"
#include "util/text_case.h"
#include "util/time_text.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"
#include "util/words.h"

namespace ferrowhistle::cleanup {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::transcription"};

// An absent edition matches no name, so the edition's own passes stay off.
bool edition_is(std::optional<std::string_view> edition, std::string_view name) { return edition && *edition == name; }

// Step 3: the dictionary pairs, applied with the trusted pairs only when there are any.
std::string apply_dictionary_step(std::string text, CleanupCaches& caches, const DatabaseSlot& database,
                                  std::optional<std::string_view> edition, std::string_view run_label) {
  const auto pairs =
      build_checked_dictionary_corrections(caches, database, edition, run_label, caches.correction_sources());
  if (pairs->pairs.empty()) return text;
  kLog.debug("Applying {} dictionary corrections", pairs->pairs.size());
  const text::TextPairSet trusted = build_edition_corrections(database, caches.alternatives);
  return apply_correction_pairs(text, *pairs, trusted);
}

// Step 8: the learned corrections, under the database lock while they are read and applied.
std::string apply_personal_step(std::string text, const DatabaseSlot& database) {
  auto db = database->lock();
  // With no open database, or when the list cannot be read, the take goes on unchanged: a failure
  // here costs the corrections, not the text.
  if (!*db) return text;
  auto targets = dictionary::list_learning_targets(**db);
  if (!targets) return text;
  std::vector<CorrectionPair> pairs = personal_corrections_from_targets(*targets);
  drop_unsafe_corrections(pairs, "personal_corrections");
  if (pairs.empty()) return text;
  kLog.info("Applying {} personal corrections (speaker adaptation)", pairs.size());
  // The plausibility filter is off for learned pairs; drop_unsafe_corrections has already thinned
  // the list, and it must run before the empty check above.
  return apply_personal_corrections(text, pairs, false);
}

// Step 11: the typed-trigger shortcuts, read under the database lock and applied after it is
// released, since filling one may wait for the clipboard.
std::string apply_text_expansion_step(std::string text, const DatabaseSlot& database,
                                      const expander::PlaceholderSources& sources) {
  std::vector<TextExpansion> shortcuts;
  {
    auto db = database->lock();
    if (!*db) return text;
    shortcuts = load_clean_text_expansions(**db);
  }
  if (shortcuts.empty()) return text;
  kLog.debug("Applying {} text expansions", shortcuts.size());
  return apply_text_expansions(text, shortcuts, clean_fill(sources));
}

// Step 18 sees a spelled word at the end as its placeholder token: the closing full stop is
// decided on the text with the words filled in.
std::string close_spelled_ending(std::string text, const PlaceholderList& placeholders, std::size_t spelled) {
  // The text still ends in a token, whose last byte is a marker and not a letter, so the
  // punctuation pass could not judge the ending. The filled copy serves only for this decision;
  // the full stop goes after the token in the real text, which stays unfilled for the passes that
  // follow.
  if (ends_with_spelled_word(text, spelled) &&
      needs_closing_full_stop(expander::fill_shortcut_placeholders(placeholders, text))) {
    text += '.';
  }
  return text;
}

}  // namespace

PostprocessResult postprocess_transcript(std::string text, CleanupCaches& caches, const DatabaseSlot& database,
                                         std::optional<std::string_view> edition, const PostprocessOptions& options,
                                         std::string_view run_label, bool spoken_commands) {
  return postprocess_transcript(std::move(text), caches, database, edition, options, run_label, spoken_commands, {});
}

PostprocessResult postprocess_transcript(std::string text, CleanupCaches& caches, const DatabaseSlot& database,
                                         std::optional<std::string_view> edition, const PostprocessOptions& options,
                                         std::string_view run_label, bool spoken_commands,
                                         const expander::PlaceholderSources& sources) {
  PostprocessResult result;
  PlaceholderList placeholders;
  // Has to run before the first pass that adds placeholders: later on it would strip the markers
  // from the chain's own tokens, and their entries could no longer be put back.
  text = strip_placeholder_bytes(text);

  if (spoken_commands) {
    text = repair_decoder_case(text, database, caches.term_set);
    text = split_no_space_forms(text);
    text = spell_titled_names(text);
    text = spell_after_doctor(text);
    // Spelled words become tokens here, so later passes do not see their letters. The number of
    // words is needed again when the closing full stop is decided.
    SpellingResult spelled = apply_spelling_pass(text, placeholders);
    text = std::move(spelled.text);
    result.spelled_words = std::move(spelled.spelled_words);
    if (!result.spelled_words.empty()) kLog.info("Spelling mode: {} word(s) spelled", result.spelled_words.size());
  }

  // Taken before corrections and shortcuts change the words, so it records what the speaker's text
  // doubled. A double that a later replacement creates is folded by the dedupe unless its word is
  // already in this set.
  const std::unordered_set<std::string> doubles = protected_doubles(text);
  text = apply_dictionary_step(std::move(text), caches, database, edition, run_label);

  const bool healthcare = edition_is(edition, "healthcare");
  text = normalize_take_spacing(text, healthcare);

  // Without an index the terms are left as they stand.
  if (auto index = caches.term_index.load(database, edition, caches.index_sources())) {
    text = term_snap::snap_terms(text, *index, options.english);
  }
  text = context_rules::apply_context_rules(text, edition);
  text = apply_personal_step(std::move(text), database);
  text = fix_edition_misrecognitions(text, edition);

  // Entries below this count come from spelling mode. The list is moved into the shortcut pass and
  // comes back longer, so it must be restored from the result before the new entries are stripped.
  const std::size_t before_shortcuts = placeholders.size();
  expander::SpokenShortcutResult shortcuts =
      expander::apply_spoken_shortcuts(text, database, options.snippet_expansion, std::move(placeholders), sources);
  text = std::move(shortcuts.text);
  placeholders = std::move(shortcuts.placeholders);
  strip_new_entries(placeholders, before_shortcuts);

  if (options.snippet_expansion) text = apply_text_expansion_step(std::move(text), database, sources);

  // Runs before the command passes write their marks, so it works on the commas already in the
  // text and not on ones those passes are about to add.
  if (spoken_commands && healthcare) text = context_rules::drop_dose_phrase_commas(text);
  if (spoken_commands) {
    kLog.debug("Processing spoken punctuation commands");
    text = apply_command_forms(text);
    text = apply_spoken_punctuation(text);
  }
  kLog.debug("Collapsing spoken self-corrections");
  text = collapse_self_corrections(text);
  if (spoken_commands) text = capitalize_label_prefixes(text);
  if (options.remove_fillers) {
    kLog.debug("Removing filler words");
    text = remove_filler_words(text);
  }
  if (options.english) {
    text = drop_spoken_percent(text);
    const auto term_set = caches.term_set.load(database);
    text = americanize_spelling(text, *term_set);
  }
  if (options.auto_punctuate) {
    kLog.debug("Applying punctuation & capitalization cleanup");
    text = clean_punctuation_and_caps(text, options.english);
    // Must follow the punctuation pass, which trims the text and may add a full stop itself; a
    // text that already ends in one no longer ends with the spelled word.
    text = close_spelled_ending(std::move(text), placeholders, result.spelled_words.size());
  }
  text = recognition_filters::strip_repetitions_per_line(text);

  // The set was built from the early text but is keyed by lowercased words, so the capitals added
  // since then do not matter.
  std::string deduped = dedupe_consecutive_words(text, doubles);
  if (deduped != text) {
    kLog.info("Deduped consecutive words: {} -> {} chars", text.size(), deduped.size());
    text = std::move(deduped);
  }

  // Citations are formatted after the casing and dedupe passes, which would otherwise work over
  // the finished citation.
  text = context_rules::format_legal_citations_for_edition(text, edition, options.legal_citations);
  if (spoken_commands) text = format_sign_off(text);
  // Filling comes last so that no pass recases, respells or dedupes the contents of a shortcut or
  // a spelled word.
  result.text = expander::fill_shortcut_placeholders(placeholders, text);
  return result;
}

std::string strip_placeholder_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Going byte by byte cannot split a character, because in UTF-8 the bytes of a multi-byte
  // character are all 0x80 or above.
  for (const char c : text) {
    if (c != '\x02' && c != '\x03') out += c;
  }
  return out;
}

namespace {

// Words English doubles on purpose ("had had", "that that", "very very"); any other lowercase
// double in the recognised text is the recogniser's stutter ("I I", "the the").
constexpr std::array<std::string_view, 7> kDeliberateDoubles{"had", "that", "very", "really", "bye", "many", "far"};

bool has_digit(std::string_view word) {
  return std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name written twice with capitals ("Walla Walla"), longer than the pronoun "I".
bool capitalized_name(std::string_view word) {
  const utf8::CharAt first = utf8::char_at(word, 0);
  return text::is_uppercase(first.ch) && first.end() < word.size() &&
         text::is_alphabetic(utf8::char_at(word, first.end()).ch);
}

// The word that `later` says again after `earlier` (both lowercased): the same word, or the same
// letters with punctuation only after the second ("roof roof." says "roof" twice, "roof. Roof"
// does not); empty when it says another.
std::string_view repeated_word(std::string_view earlier, std::string_view later) {
  // With "roof" then "roof.", the core "roof" starts the later word and ends the earlier one, so
  // it is returned. With "roof." then "roof", the earlier core stops short of the full stop, so
  // the result is empty. A word made only of punctuation counts as repeated when both are
  // identical. The result is a view into `later`, valid only while that string is unchanged.
  const std::string_view core = text::trim_to_alphanumeric(later);
  if (earlier == later) return core.empty() ? later : core;
  if (core.empty() || core.data() != later.data()) return {};
  const std::string_view earlier_core = text::trim_to_alphanumeric(earlier);
  if (earlier_core.data() + earlier_core.size() != earlier.data() + earlier.size() || earlier_core != core) return {};
  return core;
}

}  // namespace

std::unordered_set<std::string> protected_doubles(std::string_view text) {
  std::unordered_set<std::string> doubles;
  std::string previous;
  std::string_view previous_word;
  for (const std::string_view word : text::split_words(text)) {
    std::string lower = text::lowercase_full(word);
    const std::string_view repeated = previous_word.empty() ? std::string_view{} : repeated_word(previous, lower);
    // The lowercased word serves for the list lookup, but the capitals are checked on the original
    // words: "Walla Walla" is protected, "Walla walla" is not.
    if (!repeated.empty() && (text::contains_word(kDeliberateDoubles, repeated) || has_digit(word) ||
                              (capitalized_name(previous_word) && capitalized_name(word)))) {
      doubles.emplace(repeated);
    }
    // Only after the set has taken its copy, since `repeated` points into `lower` and moving the
    // string may leave that view dangling.
    previous = std::move(lower);
    previous_word = word;
  }
  return doubles;
}

std::string normalize_take_spacing(std::string_view text, bool healthcare_mode) {
  // The fixes see the take with its original spacing, and the join then evens out any gaps they
  // leave.
  if (healthcare_mode)
    return text::join_words(text::split_words(recognition_filters::apply_medical_repeat_fixes(text)));
  return text::join_words(text::split_words(text));
}

std::string dedupe_consecutive_words(std::string_view text, const std::unordered_set<std::string>& protected_words) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (true) {
    // When no line feed is left, the search result is clamped to the text's length, which marks
    // the last line and ends the loop below. A closing line feed gives one more empty line, so it
    // is kept.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::vector<std::string> kept;
    std::string previous;
    for (const std::string_view word : text::split_words(text.substr(start, end - start))) {
      std::string lower = text::lowercase_full(word);
      // The first word of a line has nothing before it to repeat, so a double across a line break
      // stays.
      const std::string_view repeated = kept.empty() ? std::string_view{} : repeated_word(previous, lower);
      if (!repeated.empty() && !protected_words.contains(std::string(repeated))) {
        // "roof roof." keeps the first word's spelling and the second's closing punctuation.
        if (previous != lower) {
          // The repeated part starts the word, so its length is where the closing punctuation
          // begins: "Roof roof." appends "." to the kept "Roof". `previous` then becomes "roof.",
          // so a further "roof" opens a new sentence and is kept.
          kept.back().append(word.substr(text::trim_to_alphanumeric(word).size()));
          previous = text::lowercase_full(kept.back());
        }
        // `previous` still describes the kept word, so a longer run such as "the the the" shrinks
        // to one "the".
        continue;
      }
      kept.emplace_back(word);
      previous = std::move(lower);
    }
    out += text::join_words(kept);
    if (end == text.size()) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::optional<std::string> as_utf8_str(std::string_view bytes) {
  if (!utf8::is_valid(bytes)) return std::nullopt;
  return std::string(bytes);
}

}  // namespace ferrowhistle::cleanup
