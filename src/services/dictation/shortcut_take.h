#pragma once
// The end of a take started with the recording shortcut, all in the core: stop and transcribe,
// run "scratch that" or the voice command the take turned out to be, paste the text where the
// user was typing (or leave it on the clipboard), show the outcome on the pill and the tray, and
// tell the pages once, and announce it on the desktop. No page has to answer for the dictation to
// reach the user.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/page_event.h"
#include "platform/notifications.h"
#include "services/app_state/app_state.h"
#include "services/database/records.h"
#include "services/dictation/stop_take.h"
#include "services/dictation/take_settings.h"
#include "services/paste/hotkey_paste.h"
#include "services/paste/paste_desk.h"
#include "services/tray/tray_menu.h"
#include "services/ui/overlay.h"

namespace ferrowhistle::dictation {

// The pill when the text is on the clipboard because no keys could reach the program in front.
inline constexpr std::string_view kCopiedForPaste = "Copied: press Ctrl+V to paste";
inline constexpr std::string_view kScratchNothingRemoved = "Nothing to remove: the last dictation went somewhere else.";
inline constexpr std::string_view kVoiceCommandDidNotRun = "The voice command did not run.";

struct ShortcutTakeOutcome {
  std::optional<std::string> id;  // the saved take; none for "scratch that" and voice commands
  std::string text;
  std::uint32_t words = 0;
  std::optional<std::string> target_app;
  bool pasted = false;
  bool copied = false;
  std::optional<std::string> note;
  // What the take lacks (the microphone stopped during it, say), which the note and the
  // notification also say; the pages get it in the note.
  std::optional<std::string> warning;
  std::optional<std::string> error;                      // the take's failure as the core says it
  std::optional<paste::PasteFailureKind> paste_failure;  // why the paste failed, where it did
  std::optional<std::string> not_saved;                  // why the take is not in the history
  std::vector<database::DictionaryTerm> added_terms;
};

nlohmann::ordered_json to_json(const ShortcutTakeOutcome& outcome);

inline constexpr pages::Type kTakeNullableText = pages::types::nullable(pages::types::text);
inline constexpr pages::Type kAddedTerms = pages::types::list_of(database::kDictionaryTermPageType);
inline constexpr pages::Field kShortcutTakeOutcomeFields[] = {
    {"id", kTakeNullableText},        {"text", pages::types::text},   {"words", pages::types::integer},
    {"targetApp", kTakeNullableText}, {"pasted", pages::types::flag}, {"copied", pages::types::flag},
    {"note", kTakeNullableText},      {"error", kTakeNullableText},   {"addedTerms", kAddedTerms},
};
// Sent to every page once a shortcut take is over, for Home and the library.
inline constexpr pages::Event<ShortcutTakeOutcome> kShortcutTakeFinishedEvent{
    "shortcut-take-finished", pages::types::record("ShortcutTakeOutcome", kShortcutTakeOutcomeFields)};
// Words as runs of characters between white space.
std::uint32_t word_count(std::string_view text);

class ShortcutTakeFinish {
 public:
  // `db_slot` holds the take settings, the voice commands and the dictionary the take may add spelled
  // words to, which then reach the engine in `engine_slot`; `notices` should not block (a queue in front
  // of the desktop's service).
  ShortcutTakeFinish(const TakeStop& stop, EngineSlot engine_slot, DatabaseSlot db_slot, DictationState& dictation,
                     paste::PasteState& paste, paste::PasteDesk& desk, tray::Tray& tray, ui::Overlay overlay,
                     platform::Notifications& notices)
      : stop_(stop),
        engine_(std::move(engine_slot)),
        db_(std::move(db_slot)),
        dictation_(dictation),
        paste_(paste),
        desk_(desk),
        tray_(tray),
        overlay_(std::move(overlay)),
        notices_(notices) {}

  // On a thread that may block. Nothing when the take being recorded was started by the window,
  // which stops its own takes; otherwise the outcome, also sent to every page.
  std::optional<ShortcutTakeOutcome> finish();

 private:
  ShortcutTakeOutcome finish_recorded_take();
  ShortcutTakeOutcome scratch();
  ShortcutTakeOutcome voice_command(const std::string& id);
  ShortcutTakeOutcome paste_text(const TranscriptionResult& result, bool auto_copy);
  std::vector<database::DictionaryTerm> add_spelled_words(const TranscriptionResult& result);
  // "scratch that" and voice commands: the pill says the message, the pages get it as the note.
  ShortcutTakeOutcome command_outcome(bool done, std::string message);
  void show_result(const ui::OverlayResult& result);
  void announce(const ShortcutTakeOutcome& outcome);

  const TakeStop& stop_;
  EngineSlot engine_;
  DatabaseSlot db_;
  DictationState& dictation_;
  paste::PasteState& paste_;
  paste::PasteDesk& desk_;
  tray::Tray& tray_;
  ui::Overlay overlay_;
  platform::Notifications& notices_;
  // Read from the store when the take ends.
  TakeSettings settings_;
};

}  // namespace ferrowhistle::dictation
