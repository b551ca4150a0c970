#pragma once
// The tray menu: a small dashboard (state, newest transcription, today's figures), the
// auto-paste switch, the vocabulary sets, the take toggle, the way back to the main window and
// Quit. The menu is never edited in place: every change builds it whole and sets it on the icon.
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/tray_icon.h"
#include "services/app_state/app_state.h"
#include "util/guarded.h"

namespace ferrowhistle::platform {
class Shell;
}

namespace ferrowhistle::tray {

inline constexpr std::size_t kPreviewChars = 40;
inline constexpr std::string_view kVocabSetItemPrefix = "vocab-set:";
// The state line when a press would not start a take: no speech engine is loaded or on its way.
inline constexpr std::string_view kEngineNotReadyStatus = "Speech engine not ready";
// The state line when a press would start no recording: no microphone could be opened.
inline constexpr std::string_view kNoMicrophoneStatus = "No microphone connected";

// What a press of the recording shortcut would do now, as the state line tells it.
enum class PressReadiness { Records, NoEngine, NoMicrophone };

struct TrayFigures {
  std::optional<std::string> newest_text;
  std::int64_t words_today = 0;
  double time_saved_minutes = 0.0;
  std::int64_t streak = 0;
};

// "No transcriptions yet", or the trimmed text in quotation marks, cut after 40 characters with "...".
std::string preview_text(const std::optional<std::string>& newest);
// "12 min", "1h", "2h 5m", "1,072h": minutes rounded (halves away from zero); negative or not finite is 0.
std::string time_saved_text(double minutes);
// "Words today: 5,097", grouped as every view writes a count; negative is 0.
std::string words_today_text(std::int64_t words);
// "Streak: 1 day", "Streak: 1,000 days"; negative is 0.
std::string streak_text(std::int64_t days);

// Today's figures and the newest transcription; zeros and no text without a database. Holds the
// database lock for the whole read.
TrayFigures load_tray_stats(const DatabaseSlot& db_slot);

// The tray's own state (its icon and the offered update) and the menus built from it.
class Tray {
 public:
  // `is_recording` is the dictation area's flag of the take being recorded; `auto_paste` the core's
  // Auto-paste setting, which the menu shows as it stands, never a copy of its own;
  // `press_readiness` what a press would do now (none: it would always record). "Ready" only
  // when a press records.
  Tray(DatabaseSlot db_slot, Guarded<bool>& is_recording, const std::atomic<bool>& auto_paste,
       std::function<PressReadiness()> press_readiness = {})
      : db_slot_(std::move(db_slot)),
        is_recording_(is_recording),
        auto_paste_(auto_paste),
        press_readiness_(std::move(press_readiness)) {}

  // The whole menu. Reads the vocabulary sets (database lock) and the stored update version.
  platform::TrayMenu build_tray_menu(bool recording, const TrayFigures& figures, bool auto_paste_on);

  // Rebuilds from fresh figures and sets the menu. Nothing to do without an icon. "Failed to set
  // tray menu: {}" when the icon refuses the menu.
  std::expected<void, std::string> rebuild_tray_menu();
  // Like rebuild_tray_menu with the given take state instead of the stored one.
  std::expected<void, std::string> update_tray_status(bool recording);
  // Stores the offered update's version (nothing or blanks clears it), then rebuilds.
  std::expected<void, std::string> set_update_available(std::optional<std::string> version);

  // From now on rebuilds the menu whenever the vocabulary sets change (the shell's
  // "vocab-sets-changed"); a menu the icon refuses is dropped.
  void follow_vocab_set_changes(platform::Shell& shell);

  bool auto_paste_on() const { return auto_paste_.load(std::memory_order_acquire); }

  // The icon the menus go to; none until the shell has made one (and in tests without one).
  void set_icon(std::shared_ptr<platform::TrayIcon> icon) { icon_.set(std::move(icon)); }
  std::shared_ptr<platform::TrayIcon> icon() const { return icon_.get(); }

 private:
  std::expected<void, std::string> set_menu(bool recording, const TrayFigures& figures);

  const DatabaseSlot db_slot_;
  Guarded<bool>& is_recording_;
  mutable Guarded<std::shared_ptr<platform::TrayIcon>> icon_;
  const std::atomic<bool>& auto_paste_;
  const std::function<PressReadiness()> press_readiness_;
  Guarded<std::optional<std::string>> update_version_;
};

}  // namespace ferrowhistle::tray
