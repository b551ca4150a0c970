#pragma once
// How many encoder positions a pass runs over (its `audio_ctx`; 0 is the model's whole window).
//
// whisper.cpp encodes a whole 30-second window (1500 positions) whatever the audio's length, and
// on the CPU that encode is nearly all of a short take's wait. A take within one window is encoded
// at its own length with a margin instead, never below a floor: the model's position embeddings
// were trained on whole windows, and a much shorter window makes the decoder repeat itself or not
// stop. Imports and the windows of long takes keep the whole window, and so does a GPU.
//
// With flash attention whisper.cpp (1.9) reads the encoder's and the decoder's keys over the
// positions rounded up to a multiple of 256, without a mask, from buffers a state keeps from pass
// to pass: a pass over any other count reads what an earlier pass left there. Shorter passes
// therefore run over multiples of 256; the whole window (1500, read as 1536) cannot, so a whole
// window runs on a state made afresh after a shorter pass wrote where it reads.
#include <cstddef>
#include <vector>

#include "services/whisper/decoded_segments.h"

namespace ferrowhistle::whisper {

inline constexpr int kEncoderPositionsPerSecond = 50;  // 100 spectrogram frames, halved by the encoder
inline constexpr int kEncoderPositionStep = 256;
inline constexpr int kTakeMarginPositions = 2 * kEncoderPositionsPerSecond;
inline constexpr int kTakeFloorPositions = 10 * kEncoderPositionsPerSecond;

// The positions `samples` fill, at most the model's whole window.
int filled_audio_ctx(std::size_t samples, int model_audio_ctx);

// The audio_ctx of a take's pass: its length and the margin, at least the floor, rounded up to the
// step; 0 (the whole window) when that reaches the model's window, and on a GPU.
int take_audio_ctx(std::size_t samples, int model_audio_ctx, bool on_gpu);

// The audio_ctx of a language detection over `samples`: the positions they fill rounded up to the
// step, 0 when that reaches the model's window.
int detection_audio_ctx(std::size_t samples, int model_audio_ctx);

// Whether a pass over `audio_ctx` positions writes where a whole window's pass reads its padding,
// for a model of `text_layers` decoder layers.
bool reaches_window_padding(int audio_ctx, int model_audio_ctx, int text_layers, bool flash_attention);

// Text tokens a take of `seconds` may hold: a fast speaker's rate with an allowance for numbers.
inline constexpr double kFastSpeakerTokensPerSecond = 8.0;
inline constexpr int kTokenAllowance = 16;
int most_text_tokens(double seconds);

// Whether a pass's decoding ran away: the same run of words said again and again, or more text
// tokens than `seconds` of speech hold.
bool decoding_ran_away(const std::vector<DecodedSegment>& segments, double seconds);

}  // namespace ferrowhistle::whisper
