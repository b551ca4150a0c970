#pragma once
// What a test or the program sets before the areas are built.
#include <optional>

#include "services/audio/capture_target.h"
#include "services/dictation/recognition_deadline.h"
#include "services/models/model_download.h"

namespace ferrowhistle::commands {

struct AreaSettings {
  // The speech model's downloads; empty: the configured sources, the real clock and a plain sleep
  // before a retry, read at each download.
  std::optional<models::DownloadSettings> model_downloads;
  // What a microphone opened before the areas (at a press during the program's start) records
  // into; empty: the dictation area makes its own.
  std::optional<audio::CaptureTarget> capture_target;
  // How long a take's recognition may run; empty: the program's limits at the machine's load.
  std::optional<dictation::RecognitionLimitsFor> recognition_limits;
};

}  // namespace ferrowhistle::commands
