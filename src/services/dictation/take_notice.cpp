#include "services/dictation/take_notice.h"

#include <regex>

#include "services/dictation/shortcut_take.h"
#include "services/dictation/take_failures.h"
#include "services/paste/hotkey_paste.h"
#include "services/paste/paste_common.h"
#include "services/paste/paste_desk.h"
#include "util/edition.h"

namespace ferrowhistle::dictation {

std::string plain_start_error(std::string_view error) {
  // The take's own sentence for an engine that is not ready names the engine for the user, and says
  // what to do.
  if (error == kEngineNotReadyText) return std::string(error);
  static const std::regex technical(
      R"(\b(model|runtime|backend|engine|asset|download|path|archive|package|dll|onnx|bin|gpu)\b)",
      std::regex::ECMAScript | std::regex::icase);
  return std::regex_search(error.begin(), error.end(), technical) ? std::string(kCouldNotStart) : std::string(error);
}

std::string notice_body(std::string_view text) {
  constexpr std::size_t kShown = 80;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Counts characters, not bytes: a cut never splits one.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    if (characters++ == kShown) return std::string(text.substr(0, at)) + "...";
  }
  return std::string(text);
}

std::optional<platform::Notice> shortcut_take_notice(const ShortcutTakeOutcome& outcome, bool notifications_on,
                                                     bool main_window_in_front) {
  if (outcome.error) {
    if (main_window_in_front) return std::nullopt;
    const bool typing = outcome.paste_failure == paste::PasteFailureKind::TypingUnavailable;
    // A paste that failed with the text on the clipboard says where the text is.
    std::string body = outcome.copied ? *outcome.error
                       : typing       ? std::string(paste::kAccessibilityRequired)
                                      : plain_start_error(*outcome.error);
    if (outcome.not_saved) body += " " + *outcome.not_saved;
    return platform::Notice{.title = std::string(edition::product_name()), .body = std::move(body)};
  }
  // A take not kept in the history is told as a failure is, whatever the notifications setting.
  if (outcome.not_saved && !outcome.text.empty() && !main_window_in_front) {
    return platform::Notice{.title = std::string(edition::product_name()), .body = *outcome.not_saved};
  }
  if (outcome.text.empty() || !notifications_on) return std::nullopt;
  // What the take lacks comes first: the text alone would read as the whole take.
  const std::string body = notice_body(outcome.text);
  return platform::Notice{.title = std::string(kTakeCompleteTitle),
                          .body = outcome.warning ? *outcome.warning + "\n" + body : body};
}

}  // namespace ferrowhistle::dictation
