#pragma once
// The bounds a transcription record meets before it is stored from outside the recogniser (the
// pages' save, a restored backup), and the same bounds applied when rows are summed, so that rows
// stored before the check cannot break a total.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "services/database/records.h"

namespace ferrowhistle::library {

// Thirty days: far above any real recording or its processing time, and a million of them still
// sum within a 64-bit integer.
inline constexpr std::int64_t kMaxDurationMs = 2'592'000'000;
inline constexpr double kMaxAudioSecs = 2'592'000.0;
inline constexpr std::size_t kMaxTranscriptionChars = 2'000'000;

// The stored values as the totals count them: clamped to the bounds above, missing ones as 0.
inline constexpr std::string_view kCountedDurationMs = "MIN(MAX(COALESCE(duration_ms, 0), 0), 2592000000)";
inline constexpr std::string_view kCountedAudioSecs = "MIN(MAX(COALESCE(audio_length_secs, 0.0), 0.0), 2592000.0)";
// A stored text holds at most a million words; a count outside 0 to that was written by something
// else than the word-count triggers and counts as 0.
inline constexpr std::string_view kCountedWords =
    "(CASE WHEN word_count BETWEEN 0 AND 1000000 THEN word_count ELSE 0 END)";

// Nothing when the record may be stored; otherwise the sentence that says what is wrong.
std::optional<std::string> refuse_transcription(const database::TranscriptionRecord& record);

}  // namespace ferrowhistle::library
