#pragma once
// Where a pass finds, and keeps, the language "auto" settled on for the recording it belongs to: a
// dictation take's in the take's own object (found while it recorded, or by its first pass), any
// other recording's for the one call that recognises it. Never carried to another recording.
// Used on the engine's recognition thread only.
#include <optional>
#include <string>

#include "services/engine/take_ahead.h"

namespace ferrowhistle::whisper {

class RecordingLanguage {
 public:
  // A recording of its own: the language lives as long as this object.
  RecordingLanguage() = default;
  // A take's: kept in the take under `key`.
  RecordingLanguage(engine::TakeAhead& take, engine::AheadKey key) : take_(&take), key_(key) {}

  std::optional<std::string> found() const { return take_ != nullptr ? take_->language(key_) : own_; }
  void keep(std::string code) {
    if (take_ != nullptr) {
      take_->keep_language(key_, std::move(code));
    } else {
      own_ = std::move(code);
    }
  }

 private:
  engine::TakeAhead* take_ = nullptr;
  engine::AheadKey key_;
  std::optional<std::string> own_;
};

}  // namespace ferrowhistle::whisper
