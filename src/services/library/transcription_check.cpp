/*
 * Checks a transcription record field by field and returns the sentence for the first field that
 * fails, or nothing when all pass. It changes nothing in the record, so a value out of range is
 * refused here, not clamped.
 */
#include "services/library/transcription_check.h"

#include <fmt/format.h>

#include <cmath>

#include "util/text_limits.h"
#include "util/time_text.h"

namespace ferrowhistle::library {
namespace {

constexpr std::size_t kMaxTags = 100;

// The parsed time is dropped: only whether the text parses matters.
std::optional<std::string> refuse_time(std::string_view value, std::string_view name) {
  if (time_text::parse_stored_time(value)) return std::nullopt;
  return fmt::format("{} is not a date and time: {}", name, text::quoted_prefix(value));
}

}  // namespace

std::optional<std::string> refuse_transcription(const database::TranscriptionRecord& record) {
  using text::LineBreaks;
  if (record.id.empty()) return "A transcription needs an id.";
  if (auto refused = text::refuse_stored_text(record.id, {"A transcription id", 200})) return refused;
  if (auto refused =
          text::refuse_stored_text(record.text, {"A transcription", kMaxTranscriptionChars, LineBreaks::Allowed})) {
    return refused;
  }
  if (auto refused = text::refuse_stored_text(record.source, {"A transcription source", 100})) return refused;
  if (auto refused = text::refuse_stored_text(record.target_app, {"An application name", 500})) return refused;
  // Counted before the loop, so an overlong list is refused without checking each tag.
  if (record.tags.size() > kMaxTags) return fmt::format("A transcription can have up to {} tags.", kMaxTags);
  for (const auto& tag : record.tags) {
    if (auto refused = text::refuse_stored_text(tag, {"A tag", 200})) return refused;
  }
  // Both ends are allowed: 2592000000 passes, 2592000001 is refused. kCountedDurationMs repeats
  // this limit as a literal in its SQL, so the two must change together.
  if (record.duration_ms < 0 || record.duration_ms > kMaxDurationMs) {
    return fmt::format("A duration must be a whole number of milliseconds from 0 to {} (30 days).", kMaxDurationMs);
  }
  // NaN compares false with both bounds and would pass without the isfinite test.
  if (!std::isfinite(record.audio_length_secs) || record.audio_length_secs < 0.0 ||
      record.audio_length_secs > kMaxAudioSecs) {
    return fmt::format("An audio length must be a number of seconds from 0 to {:.0f} (30 days).", kMaxAudioSecs);
  }
  if (auto refused = refuse_time(record.created_at, "The creation time")) return refused;
  return refuse_time(record.updated_at, "The change time");
}

}  // namespace ferrowhistle::library
