/*
 * Finishes a take that was recorded with the system recording flag set, from the stop to what the
 * user is told. The settings are read once, the stop yields a result, and that result goes down
 * one of three paths: removing the last dictation, running a voice command, or pasting the text.
 * Each path reports to the pill and returns an outcome, which then goes to the windows as an event
 * and may become a notification. Failures in the tray, the pill or the notification are logged and
 * leave the outcome as it is.
 */
#include "services/dictation/shortcut_take.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <variant>

#include "core/log.h"
#include "services/database/records_json.h"
#include "services/dictation/dictation_state.h"
#include "services/dictation/stored_take_settings.h"
#include "services/dictation/take_notice.h"
#include "services/dictionary/dictionary_terms.h"
#include "services/dictionary/recognition_context.h"
#include "services/dictionary/spelled_words.h"
#include "services/paste/hotkey_paste.h"
#include "services/paste/paste_state.h"
#include "services/paste/scratch_that.h"
#include "services/voice_commands/runner.h"
#include "util/trim.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::dictation::shortcut_take"};

// Both branches are spelled out as JSON because a conditional needs one common type; an absent
// text becomes null, so its key is still written.
nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// "a", "a and b", "a, b and c".
std::string listed_terms(const std::vector<database::DictionaryTerm>& terms) {
  std::string listed;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (i > 0) listed += i + 1 == terms.size() ? " and " : ", ";
    listed += terms[i].term;
  }
  return listed;
}

// What the pill says a paste that left nothing on the clipboard failed for.
std::string pill_reason(paste::PasteFailureKind kind) {
  return kind == paste::PasteFailureKind::TypingUnavailable ? "accessibility" : "other";
}

}  // namespace

// Writes a fixed set of keys, with null for an absent value. The outcome's not_saved, warning and
// paste_failure are not among them: a window learns of the first two through the note.
nlohmann::ordered_json to_json(const ShortcutTakeOutcome& outcome) {
  nlohmann::ordered_json added = nlohmann::ordered_json::array();
  // As the dictionary's commands write a term, so that a term outside every set still has its
  // vocab_set ("").
  for (const auto& term : outcome.added_terms) {
    added.push_back(nlohmann::ordered_json::parse(dictionary::dictionary_term_json_text(term)));
  }
  return nlohmann::ordered_json{
      {"id", text_or_null(outcome.id)},
      {"text", outcome.text},
      {"words", outcome.words},
      {"targetApp", text_or_null(outcome.target_app)},
      {"pasted", outcome.pasted},
      {"copied", outcome.copied},
      {"note", text_or_null(outcome.note)},
      {"error", text_or_null(outcome.error)},
      {"addedTerms", std::move(added)},
  };
}

// Counts the steps from white space into a word, so runs of spaces and spaces at the ends add
// nothing: " two  words " gives 2. Only the six ASCII white-space characters separate words; the
// bytes of a multi-byte UTF-8 character count as part of one.
std::uint32_t word_count(std::string_view text) {
  std::uint32_t words = 0;
  bool in_word = false;
  for (const char c : text) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

std::optional<ShortcutTakeOutcome> ShortcutTakeFinish::finish() {
  // Another kind of take is left untouched: this returns before the settings, the tray or the pill
  // are reached.
  if (!dictation_.recording.system_recording->load()) return std::nullopt;
  // Must come before the rest: resolving the take's settings, adding spelled words and the
  // notification all read this copy.
  settings_ = current_take_settings(db_);
  auto outcome = finish_recorded_take();
  // Today's figures and the newest text, whatever the paste did.
  if (auto rebuilt = tray_.rebuild_tray_menu(); !rebuilt) kLog.warn("Failed to update the tray: {}", rebuilt.error());
  try {
    desk_.shell.emit_all(kShortcutTakeFinishedEvent, outcome);
  } catch (const std::exception&) {
    // A window that cannot be reached changes nothing about the take.
  }
  announce(outcome);
  return outcome;
}

void ShortcutTakeFinish::announce(const ShortcutTakeOutcome& outcome) {
  // Whether the main window has focus is asked after the take is finished, and is one of the
  // things that decide if a notification is due.
  const bool in_front = desk_.shell.window_has_focus(platform::kMainWindow);
  const auto notice = shortcut_take_notice(outcome, settings_.notifications, in_front);
  if (!notice) return;
  if (auto shown = notices_.show(*notice); !shown) kLog.warn("Failed to show the notification: {}", shown.error());
}

// Shows the processing state first, since the stop blocks until the text is ready. A failed stop
// hides the pill and returns an outcome that holds only the error.
ShortcutTakeOutcome ShortcutTakeFinish::finish_recorded_take() {
  if (auto shown = tray_.update_tray_status(false); !shown) kLog.warn("Failed to update the tray: {}", shown.error());
  ui::overlay_processing(desk_.shell);
  // Read before the stop, because the settings handed to the stop depend on the program the user
  // came from.
  const auto previous_app = paste_.targets.previous_app_name.get();
  const auto settings = resolve_take_settings(settings_, previous_app);
  auto result = stop_.stop(settings.stop);
  if (!result) {
    kLog.warn("The take ended without text: {}", result.error());
    (void)ui::hide_overlay(desk_.shell);
    ShortcutTakeOutcome failed;
    failed.error = std::move(result.error());
    return failed;
  }
  // Commands are tested before the paste, so a take recognised as one is never pasted as text;
  // scratching wins if both are set.
  if (result->scratch_command.value_or(false)) return scratch();
  if (result->voice_command) return voice_command(*result->voice_command);
  return paste_text(*result, settings.auto_copy);
}

ShortcutTakeOutcome ShortcutTakeFinish::scratch() {
  const auto scratched = paste::scratch_last_dictation(desk_);
  // False both when the call failed and when it succeeded but removed nothing; the message tells
  // the two apart.
  const bool removed = scratched && scratched->removed;
  std::string message = scratched ? scratched->message : scratched.error();
  if (message.empty()) message = kScratchNothingRemoved;
  return command_outcome(removed, std::move(message));
}

ShortcutTakeOutcome ShortcutTakeFinish::voice_command(const std::string& id) {
  const bool auto_paste = paste_.auto_paste_enabled.load();
  auto begun = voice_commands::begin_voice_command(db_, desk_, id, auto_paste);
  voice_commands::VoiceCommandOutcome ran;
  // Beginning a command either settles it at once or hands back a job still to run. Only the job
  // takes the desk's lock, and the lease ends with this branch, before the pill is updated.
  if (auto* outcome = std::get_if<voice_commands::VoiceCommandOutcome>(&begun)) {
    ran = std::move(*outcome);
  } else {
    auto lease = desk_.lock.lock_blocking();
    ran = voice_commands::finish_voice_command(desk_, std::get<voice_commands::VoiceCommandJob>(begun));
  }
  std::string message = ran ? ran->message : ran.error();
  if (message.empty()) message = kVoiceCommandDidNotRun;
  // Done only if the call succeeded and the command also reports that it ran.
  return command_outcome(ran && ran->ran, std::move(message));
}

ShortcutTakeOutcome ShortcutTakeFinish::paste_text(const TranscriptionResult& result, bool auto_copy) {
  ShortcutTakeOutcome outcome;
  outcome.id = result.id;
  outcome.not_saved = result.not_saved;
  // The trimmed text is what gets counted, pasted and reported. If nothing is left, the take ends
  // with no paste and no error, keeping its id and any not-saved sentence.
  outcome.text = std::string(text::trim_white_space(result.text));
  outcome.words = word_count(outcome.text);
  if (outcome.text.empty()) {
    (void)ui::hide_overlay(desk_.shell);
    return outcome;
  }
  const bool auto_paste = paste_.auto_paste_enabled.load();
  const auto previous_app = paste_.targets.previous_app_name.get();
  const auto pasted = paste::system_paste_transcription(
      desk_, paste::HotkeyPasteRequest{.text = outcome.text, .auto_paste = auto_paste, .auto_copy = auto_copy});
  // Read right after the paste and before its result is checked, as both the failure and the
  // success path use it.
  const paste::PasteReport report = desk_.dictation.report.get();
  if (!pasted) {
    outcome.error = pasted.error().message;
    outcome.paste_failure = pasted.error().kind;
    outcome.copied = report.on_clipboard;
    ui::OverlayResult shown;
    shown.words = outcome.words;
    shown.target_app = paste_.targets.last_paste_app.get();
    if (report.on_clipboard) {
      // Not pasted, but copied: the pill says where the text is, not that it is lost.
      shown.ok = true;
      shown.copied = true;
      shown.note = report.note.value_or(std::string(kCopiedForPaste));
    } else {
      shown.reason = pill_reason(pasted.error().kind);
    }
    show_result(shown);
    return outcome;
  }
  // A call that succeeds with false pasted nothing and counts as copied.
  outcome.pasted = *pasted;
  outcome.copied = !*pasted;
  outcome.target_app = previous_app;
  if (*pasted) {
    // The program the paste recorded takes precedence over the one noted earlier, which stays as
    // the fallback.
    if (auto last = paste_.targets.last_paste_app.get()) outcome.target_app = std::move(last);
  }
  // Reached only when the paste call did not fail; a failed one has returned above without
  // touching the dictionary.
  outcome.added_terms = add_spelled_words(result);
  outcome.warning = result.speaker_label_warning;
  // The history's sentence closes the note on its own, after where the text went: said once.
  if (outcome.warning && outcome.not_saved && outcome.warning->ends_with(*outcome.not_saved)) {
    // With a warning of "No labels. Not kept." and a not-saved sentence of "Not kept.", this
    // leaves "No labels."; a warning made of that sentence alone is dropped.
    outcome.warning->resize(outcome.warning->size() - outcome.not_saved->size());
    while (!outcome.warning->empty() && outcome.warning->back() == ' ') outcome.warning->pop_back();
    if (outcome.warning->empty()) outcome.warning.reset();
  }
  // Auto-paste on and nothing pasted: the desktop let no keys reach the program in front.
  const bool copied_only = !*pasted && auto_paste;
  const std::string said = *pasted       ? (outcome.target_app ? "Pasted into " + *outcome.target_app : "Pasted")
                           : copied_only ? std::string(kCopiedForPaste)
                                         : "Copied";
  std::vector<std::string> asides;
  if (outcome.warning) asides.push_back(*outcome.warning);
  if (!outcome.added_terms.empty())
    asides.push_back("added " + listed_terms(outcome.added_terms) + " to your dictionary");
  if (report.note) asides.push_back(*report.note);
  if (!asides.empty()) {
    // For a paste into Editor that added two terms, this reads "Pasted into Editor: added a and b
    // to your dictionary". With nothing to add, a plain paste or a chosen copy gets no note.
    outcome.note = fmt::format("{}: {}", said, fmt::join(asides, "; "));
  } else if (copied_only) {
    outcome.note = std::string(kCopiedForPaste);
  }
  // Pasted, but not kept: the pill says so beside where the text went.
  if (outcome.not_saved) outcome.note = fmt::format("{}. {}", outcome.note.value_or(said), *outcome.not_saved);
  show_result(ui::OverlayResult{.ok = true,
                                .words = outcome.words,
                                .target_app = outcome.target_app,
                                .reason = std::nullopt,
                                .copied = outcome.copied,
                                .note = outcome.note});
  return outcome;
}

std::vector<database::DictionaryTerm> ShortcutTakeFinish::add_spelled_words(const TranscriptionResult& result) {
  // Needs the setting switched on and at least one spelled word. A failure further down is logged
  // and gives an empty list, so the paste still counts as a success.
  if (!settings_.spell_add_to_dictionary || !result.spelled_words || result.spelled_words->empty()) {
    return {};
  }
  auto added = dictionary::add_spelled_words_to_dictionary(db_, *result.spelled_words);
  if (!added) {
    kLog.warn("Failed to add spelled words: {}", added.error());
    return {};
  }
  if (!added->empty()) {
    // The recognition context is rebuilt only when terms were really added; if that fails, the
    // terms are still reported, as they are already stored.
    if (auto rebuilt = dictionary::rebuild_recognition_context(db_, engine_); !rebuilt) {
      kLog.warn("Failed to refresh the recognition context: {}", rebuilt.error());
    }
  }
  return std::move(*added);
}

// Shared ending of both command paths. Success or failure shows in the pill's ok flag; the
// returned outcome carries the message as its note and leaves text, error and paste fields at
// their defaults.
ShortcutTakeOutcome ShortcutTakeFinish::command_outcome(bool done, std::string message) {
  ui::OverlayResult shown;
  shown.ok = done;
  shown.note = message;
  show_result(shown);
  ShortcutTakeOutcome outcome;
  outcome.note = std::move(message);
  return outcome;
}

void ShortcutTakeFinish::show_result(const ui::OverlayResult& result) {
  if (auto shown = overlay_.show_result(result); !shown) kLog.warn("Failed to report the outcome: {}", shown.error());
}

}  // namespace ferrowhistle::dictation
