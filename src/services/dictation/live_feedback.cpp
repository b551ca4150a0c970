#include "services/dictation/live_feedback.h"

#include <cmath>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "core/log.h"
#include "platform/shell.h"
#include "platform/synthetic_keys.h"
#include "util/utf16.h"
#include "util/utf8.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::transcription"};

void emit_level_after(platform::Shell& shell, Clock& clock, Shared<std::vector<float>> audio_buffer,
                      Shared<bool> is_recording) {
  clock.run_after(kLevelPeriod, [&shell, &clock, audio_buffer = std::move(audio_buffer),
                                 is_recording = std::move(is_recording)]() mutable {
    if (!is_recording->get()) return;
    const float level = audio_level(*audio_buffer->lock());
    try {
      shell.emit_all(kAudioLevelEvent, level);
    } catch (const std::exception&) {
      // A window that cannot be reached changes nothing about the take.
    }
    emit_level_after(shell, clock, std::move(audio_buffer), std::move(is_recording));
  });
}

class LiveTyping : public std::enable_shared_from_this<LiveTyping> {
 public:
  LiveTyping(TaskRuntime& runtime, platform::SyntheticKeys& keys, LiveTypingTake take, PartialTextReceiver partial_text)
      : runtime_(runtime), keys_(keys), take_(std::move(take)), partial_text_(std::move(partial_text)) {}

  void start() {
    runtime_.clock().run_after(kLiveTypingFirstWait, [self = shared_from_this()] {
      if (self->take_running()) self->wait_for_text();
    });
  }

 private:
  bool take_running() const { return !take_.stop_requested->load() && take_.is_recording->get(); }

  void wait_for_text() {
    partial_text_.when_changed([self = shared_from_this()](bool closed) {
      if (closed) return;
      // Values that arrive meanwhile are typed together.
      self->runtime_.clock().run_after(kLiveTypingGather, [self] { self->type_new_text(); });
    });
  }

  void type_new_text() {
    if (!take_running()) return;
    std::string part(utf8::skip_chars(partial_text_.take_newest(), typed_chars_));
    if (part.empty()) {
      wait_for_text();
      return;
    }
    runtime_.spawn_blocking([self = shared_from_this(), part = std::move(part)] {
      self->finish_typing(part, type_in_pieces(self->keys_, part));
    });
  }

  void finish_typing(const std::string& part, const std::expected<void, std::string>& typed) {
    if (typed) {
      const std::size_t count = utf8::scalar_count(part);
      typed_chars_ += count;
      const std::uint64_t total = take_.typed_chars.fetch_add(count) + count;
      *take_.live_typed_text->lock() += part;
      kLog.debug("Live-typed {} chars (total: {})", count, total);
    } else {
      // Typed again with the next value.
      kLog.warn("Live typing skipped: the clipboard write failed");
    }
    wait_for_text();
  }

  TaskRuntime& runtime_;
  platform::SyntheticKeys& keys_;
  LiveTypingTake take_;
  PartialTextReceiver partial_text_;
  std::size_t typed_chars_ = 0;  // only touched by one step of the chain at a time
};

}  // namespace

float audio_level(const std::vector<float>& buffer) {
  if (buffer.size() <= kLevelWindow) return 0.0f;
  float sum = 0.0f;
  for (auto it = buffer.rbegin(); it != buffer.rbegin() + kLevelWindow; ++it) sum += std::fabs(*it);
  return sum / static_cast<float>(kLevelWindow);
}

void emit_audio_levels(platform::Shell& shell, Clock& clock, Shared<std::vector<float>> audio_buffer,
                       Shared<bool> is_recording) {
  emit_level_after(shell, clock, std::move(audio_buffer), std::move(is_recording));
}

std::expected<void, std::string> type_in_pieces(platform::SyntheticKeys& keys, std::string_view text) {
  bool first = true;
  for (const std::string& piece : utf16::split_units(text, kTypedUnitsPerKey)) {
    if (!first) std::this_thread::sleep_for(kBetweenKeys);
    first = false;
    if (auto typed = keys.type_unicode(piece); !typed) return typed;
  }
  return {};
}

void live_type_partial_text(TaskRuntime& runtime, platform::SyntheticKeys& keys, LiveTypingTake take,
                            PartialTextReceiver partial_text) {
  std::make_shared<LiveTyping>(runtime, keys, std::move(take), std::move(partial_text))->start();
}

}  // namespace ferrowhistle::dictation
