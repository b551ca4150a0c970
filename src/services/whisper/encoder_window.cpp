/*
 * Converts audio lengths into encoder positions and judges whether a pass's decoding got out of
 * hand. Sample counts become positions, rounded up, and then a multiple of the step; a result that
 * reaches the model's window is returned as 0, the value for the whole window. The runaway check
 * is independent of this: it compares the token total with a limit for the length of speech, then
 * looks for repeated runs of words. All functions work from their arguments alone.
 */
#include "services/whisper/encoder_window.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>

#include "services/recognition_filters/repeated_runs.h"
#include "services/whisper/seam_merge.h"
#include "util/words.h"

namespace ferrowhistle::whisper {
namespace {

constexpr std::size_t kSamplesPerSecond = 16000;

int round_up_to_step(std::size_t positions) {
  const std::size_t step = kEncoderPositionStep;
  return static_cast<int>((positions + step - 1) / step * step);
}

// One position covers 320 samples and a started one counts in full: 320 samples give 1, 321 give
// 2.
std::size_t positions_of(std::size_t samples) {
  return (samples * kEncoderPositionsPerSecond + kSamplesPerSecond - 1) / kSamplesPerSecond;
}

// The decoded words, each reduced to a small id by its letters and digits in any script.
std::vector<std::size_t> decoded_word_ids(const std::vector<DecodedSegment>& segments) {
  std::unordered_map<std::u32string, std::size_t> ids;
  std::vector<std::size_t> out;
  for (const DecodedSegment& segment : segments) {
    for (const std::string_view word : text::split_words(segment.text)) {
      const std::u32string key = seam_word_key(word);
      if (key.empty()) continue;
      // A new word gets the number of words known so far and a known one keeps its id, so "a b a"
      // gives 0, 1, 0. The ids run on across segments, which lets a repetition that spans several
      // segments show up.
      out.push_back(ids.try_emplace(key, ids.size()).first->second);
    }
  }
  return out;
}

}  // namespace

int filled_audio_ctx(std::size_t samples, int model_audio_ctx) {
  // The lower bound of 1 keeps an empty input from giving 0, which means the whole window. The
  // inner max keeps the upper bound from falling below the lower one, which std::clamp does not
  // allow.
  return static_cast<int>(
      std::clamp<std::size_t>(positions_of(samples), 1, static_cast<std::size_t>(std::max(model_audio_ctx, 1))));
}

int take_audio_ctx(std::size_t samples, int model_audio_ctx, bool on_gpu) {
  if (on_gpu) return 0;
  // 3 seconds fill 150 positions, 250 with the margin, so the floor of 500 applies and rounds up
  // to 512. 12 seconds give 700, which becomes 768. With a window of 1500, anything above 1280
  // rounds to 1536 and so returns 0.
  const std::size_t wanted = std::max<std::size_t>(positions_of(samples) + kTakeMarginPositions, kTakeFloorPositions);
  const int positions = round_up_to_step(wanted);
  return positions >= model_audio_ctx ? 0 : positions;
}

int detection_audio_ctx(std::size_t samples, int model_audio_ctx) {
  // Without the 1, no samples would round to 0 and ask for the whole window.
  const int positions = round_up_to_step(std::max<std::size_t>(positions_of(samples), 1));
  return positions >= model_audio_ctx ? 0 : positions;
}

bool reaches_window_padding(int audio_ctx, int model_audio_ctx, int text_layers, bool flash_attention) {
  if (!flash_attention || audio_ctx <= 0 || audio_ctx >= model_audio_ctx) return false;
  // The decoder's keys of layer k lie at k times the padded positions; the whole window's padding
  // begins right after its first layer's positions.
  return static_cast<long>(text_layers) * round_up_to_step(static_cast<std::size_t>(audio_ctx)) > model_audio_ctx;
}

int most_text_tokens(double seconds) {
  // 2.5 seconds allow 16 + 20 = 36 tokens. A negative length counts as 0 and leaves the allowance
  // of 16.
  return kTokenAllowance + static_cast<int>(std::ceil(std::max(seconds, 0.0) * kFastSpeakerTokensPerSecond));
}

bool decoding_ran_away(const std::vector<DecodedSegment>& segments, double seconds) {
  int text_tokens = 0;
  for (const DecodedSegment& segment : segments) text_tokens += segment.text_tokens;
  // The count is the cheaper test and comes first; a total exactly at the limit still passes.
  if (text_tokens > most_text_tokens(seconds)) return true;
  return recognition_filters::find_repeated_run(decoded_word_ids(segments)).has_value();
}

}  // namespace ferrowhistle::whisper
