/*
 * Runs the text of each speaker turn through a fixed chain of cleanup passes and then merges
 * neighbouring turns of the same speaker. Dictionaries, shortcuts and the term index are loaded
 * once and shared read-only by all turns. With spoken commands on, spellings split between two
 * turns are joined before any turn is cleaned. Within a turn, spelled words and inserted shortcuts
 * travel through the later passes as placeholders, and their real text goes in at the very end.
 * The order of the passes matters, since each works on what the one before it left.
 */
#include "services/cleanup/speaker_segment_chain.h"

#include "services/cleanup/american_spelling.h"
#include "services/cleanup/chain_shortcuts.h"
#include "services/cleanup/cleanup_caches.h"
#include "services/cleanup/command_forms.h"
#include "services/cleanup/dictionary_corrections.h"
#include "services/cleanup/edition_corrections.h"
#include "services/cleanup/edition_misrecognitions.h"
#include "services/cleanup/filler_words.h"
#include "services/cleanup/label_prefixes.h"
#include "services/cleanup/personal_corrections.h"
#include "services/cleanup/punctuation_cleanup.h"
#include "services/cleanup/self_corrections.h"
#include "services/cleanup/spelled_letters.h"
#include "services/cleanup/spelling_mode.h"
#include "services/cleanup/spoken_formatting.h"
#include "services/cleanup/spoken_percent.h"
#include "services/cleanup/spoken_punctuation.h"
#include "services/cleanup/term_set.h"
#include "services/context_rules/context_rules.h"
#include "services/context_rules/dose_units.h"
#include "services/context_rules/legal_citations.h"
#include "services/expander/spoken_shortcuts.h"
#include "services/recognition_filters/repetition_stripping.h"
#include "services/term_snap/term_snap.h"
#include "util/text_case.h"
#include "util/trim.h"
#include "util/unicode_class.h"
#include "util/utf8.h"

namespace ferrowhistle::cleanup {
namespace {

// What the segment chain reads once for all segments.
struct SegmentInputs {
  // clean_segment dereferences this without a test, so it must not be null even when there are no
  // corrections.
  std::shared_ptr<const CheckedCorrections> pairs;
  text::TextPairSet trusted;
  std::shared_ptr<const vocabulary::WordSet> term_set;
  // This list and spoken_shortcuts stay empty when snippet expansion is off.
  std::vector<TextExpansion> text_expansions;
  std::vector<expander::SpokenShortcut> spoken_shortcuts;
  // May be null, in which case term snapping is skipped.
  std::shared_ptr<const term_snap::TermSnapIndex> index;
};

SegmentInputs load_segment_inputs(CleanupCaches& caches, const DatabaseSlot& database,
                                  std::optional<std::string_view> edition, const PostprocessOptions& options) {
  SegmentInputs inputs;
  inputs.pairs =
      build_checked_dictionary_corrections(caches, database, edition, kSegmentRunLabel, caches.correction_sources());
  inputs.trusted = build_edition_corrections(database, caches.alternatives);
  inputs.term_set = caches.term_set.load(database);
  if (options.snippet_expansion) {
    {
      // The inner block releases the lock before load_spoken_shortcuts is called with the same
      // database slot. If the slot holds no open database, the text expansions stay empty.
      auto db = database->lock();
      if (*db) inputs.text_expansions = load_clean_text_expansions(**db);
    }
    inputs.spoken_shortcuts = expander::load_spoken_shortcuts(database);
    for (expander::SpokenShortcut& shortcut : inputs.spoken_shortcuts) {
      // Stored text must not carry the bytes that mark placeholders, or the final fill could take
      // part of it for one. clean_segment strips the turn's own text for the same reason.
      shortcut.expansion = strip_placeholder_bytes(shortcut.expansion);
    }
  }
  inputs.index = caches.term_index.load(database, edition, caches.index_sources());
  return inputs;
}

// Letters a speaker spelled across a turn boundary move into the turn where the spelling began.
void join_spelling_across_turns(std::vector<SpeakerSegment>& segments) {
  std::size_t i = 0;
  while (i + 1 < segments.size()) {
    std::string& first = segments[i].text;
    std::string& second = segments[i + 1].text;
    // A cheap filter before the real search: the first turn must contain "spell" in some form
    // ("spelled", "spelling"), and the second must have letters to give.
    if (text::lowercase_full(first).find("spell") == std::string::npos || text::is_blank(second)) {
      ++i;
      continue;
    }
    const std::string head(text::trim_white_space_end(first));
    // Exactly one space joins the two, so the second turn begins at head.size() + 1 and span
    // positions can be mapped back to the turns.
    const std::string joint = head + " " + std::string(text::trim_white_space_start(second));
    const std::vector<SpelledSpan> spans = spell_out_letters(joint);
    // The span must start in the first turn and take at least one character of the second. In
    // "spelled J O" (11 characters) followed by "N E S is here", a span from 8 to 17 crosses; one
    // ending at 11 does not.
    const auto crossing = std::ranges::find_if(
        spans, [&](const SpelledSpan& span) { return span.start < head.size() && span.end > head.size() + 1; });
    if (crossing == spans.end()) {
      ++i;
      continue;
    }
    // With those numbers 17 - 11 - 1 = 5 characters, "N E S", move over and "is here" stays
    // behind. The letters move as spoken; the spelling pass in clean_segment turns them into a
    // word later.
    first = head + " " + joint.substr(head.size() + 1, crossing->end - head.size() - 1);
    second = std::string(text::trim_white_space_start(std::string_view(joint).substr(crossing->end)));
    if (text::is_blank(second)) {
      // The index stays put after the erase, so the same turn is checked against the next one and
      // a spelling can run over three or more turns.
      segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    } else {
      ++i;
    }
  }
}

std::string clean_segment(std::string text, const SegmentInputs& inputs, std::optional<std::string_view> edition,
                          const PostprocessOptions& options, bool spoken_commands,
                          const expander::PlaceholderSources& sources) {
  PlaceholderList placeholders;
  text = strip_placeholder_bytes(text);
  if (spoken_commands) {
    text = split_no_space_forms(text);
    text = spell_titled_names(text);
    text = spell_after_doctor(text);
    text = apply_spelling_pass(text, placeholders).text;
  }
  // Placeholders below this count come from spelling. The count is needed near the end to tell a
  // spelled word from an inserted shortcut.
  const std::size_t spelled = placeholders.size();
  if (!inputs.pairs->pairs.empty()) text = apply_correction_pairs(text, *inputs.pairs, inputs.trusted);
  if (inputs.index) text = term_snap::snap_terms(text, *inputs.index, options.english);
  text = context_rules::apply_context_rules(text, edition);
  // Marks where the shortcut entries will begin, so that only those are stripped below and the
  // spelled words stay untouched.
  const std::size_t before_shortcuts = placeholders.size();
  expander::SpokenShortcutResult inserted =
      expander::insert_spoken_shortcuts(text, inputs.spoken_shortcuts, std::move(placeholders), sources);
  text = std::move(inserted.text);
  // The list was moved into the call and comes back with the result; it has to be taken back
  // before any further use.
  placeholders = std::move(inserted.placeholders);
  strip_new_entries(placeholders, before_shortcuts);
  if (!inputs.text_expansions.empty()) text = apply_text_expansions(text, inputs.text_expansions, clean_fill(sources));
  if (spoken_commands && edition == "healthcare") text = context_rules::drop_dose_phrase_commas(text);
  if (spoken_commands) {
    text = apply_command_forms(text);
    text = apply_spoken_punctuation(text);
    text = collapse_self_corrections(text);
    text = capitalize_label_prefixes(text);
  } else {
    text = collapse_self_corrections(text);
  }
  if (options.remove_fillers) text = remove_filler_words(text);
  if (options.english) {
    text = drop_spoken_percent(text);
    text = americanize_spelling(text, *inputs.term_set);
  }
  if (options.auto_punctuate) text = clean_punctuation_and_caps(text, options.english);
  text = fix_edition_misrecognitions(text, edition);
  text = recognition_filters::strip_repetitions_per_line(text);
  text = tidy_segment_end(text);
  // The tidy saw a spelled word at the end as its token; a word gets its full stop.
  if (ends_with_spelled_word(text, spelled)) text += '.';
  text = context_rules::format_legal_citations_for_edition(text, edition, options.legal_citations);
  // Filling comes last so that no pass above can respell, recapitalise or repunctuate a spelled
  // word or an inserted text.
  return expander::fill_shortcut_placeholders(placeholders, text);
}

}  // namespace

// Gives a turn a sentence end. A final comma, colon or semicolon becomes a full stop, a final
// letter or digit gets one added, and any other ending, such as "?", stays. Empty text stays
// empty.
std::string tidy_segment_end(std::string_view text) {
  std::string tidy = clean_punctuation_and_caps(text::trim_white_space(text), false);
  tidy.resize(text::trim_white_space_end(tidy).size());
  if (tidy.empty()) return tidy;
  const char last = tidy.back();
  // These marks are single bytes in UTF-8, so pop_back removes a whole character. The letter test
  // below has to decode the last character instead, as it may be several bytes long.
  if (last == ',' || last == ':' || last == ';') {
    tidy.pop_back();
    // Trimming again turns "ready ," into "ready." without a space before the stop.
    tidy.resize(text::trim_white_space_end(tidy).size());
    tidy += '.';
  } else if (text::is_alphanumeric(utf8::char_before(tidy, tidy.size()).ch)) {
    tidy += '.';
  }
  return tidy;
}

void postprocess_speaker_segments(std::vector<SpeakerSegment>& segments, CleanupCaches& caches,
                                  const DatabaseSlot& database, std::optional<std::string_view> edition,
                                  const PostprocessOptions& options, bool spoken_commands) {
  postprocess_speaker_segments(segments, caches, database, edition, options, spoken_commands, {});
}

void postprocess_speaker_segments(std::vector<SpeakerSegment>& segments, CleanupCaches& caches,
                                  const DatabaseSlot& database, std::optional<std::string_view> edition,
                                  const PostprocessOptions& options, bool spoken_commands,
                                  const expander::PlaceholderSources& sources) {
  {
    const SegmentInputs inputs = load_segment_inputs(caches, database, edition, options);
    // Has to come before the cleaning loop, because the spelling pass sees one turn at a time.
    // Without spoken commands that pass does not run, so nothing needs joining.
    if (spoken_commands && segments.size() >= 2) join_spelling_across_turns(segments);
    for (SpeakerSegment& segment : segments) {
      segment.text = clean_segment(std::move(segment.text), inputs, edition, options, spoken_commands, sources);
    }
  }
  // Merging last means that each turn already has its own sentence end when its text is joined to
  // the next.
  engine::merge_same_speaker_segments(segments);
}

}  // namespace ferrowhistle::cleanup
