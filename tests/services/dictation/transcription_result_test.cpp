/*
 * Checks how a finished transcription is written as JSON, which language settings count as
 * English, and how optional cleanup arguments become options. The JSON tests start from one shared
 * result and compare the exact text, so member order and number format matter as much as the
 * values. The other two tests call their functions directly with accepted, refused and missing
 * input.
 */
#include "services/dictation/transcription_result.h"

#include <gtest/gtest.h>

#include <limits>

#include "services/cleanup/postprocess.h"
#include "services/engine_init/engine_lifecycle.h"
#include "util/json_text.h"

namespace ferrowhistle::dictation {
namespace {

// Leaves the optional members unset; tests that need them add them to their own copy.
TranscriptionResult file_result() {
  TranscriptionResult result;
  result.id = "3f1c2b9e-4d5a-4e6f-8a7b-9c0d1e2f3a4b";
  result.text = "Claim 4471 was approved.";
  result.duration_ms = 1834;
  result.audio_length_secs = 12.5;
  result.created_at = "2025-03-05T14:07:09.120+00:00";
  result.source = "file:claim-notes.m4a";
  return result;
}

TEST(TranscriptionResultJson, PlainResultHasExactlyTheSixMembers) {
  EXPECT_EQ(
      to_json(file_result()).dump(),
      R"({"id":"3f1c2b9e-4d5a-4e6f-8a7b-9c0d1e2f3a4b","text":"Claim 4471 was approved.","duration_ms":1834,)"
      R"("audio_length_secs":12.5,"created_at":"2025-03-05T14:07:09.120+00:00","source":"file:claim-notes.m4a"})");
}

// Being set decides whether an optional member is written, not its value: "none" and false both
// appear.
TEST(TranscriptionResultJson, EveryMemberInItsOrder) {
  TranscriptionResult result = file_result();
  result.audio_length_secs = 0.1;
  result.speaker_segments = std::vector<engine::SpeakerSegment>{{1, "Hello."}, {2, "Hi."}};
  result.speaker_label_warning = "none";
  result.scratch_command = false;
  result.voice_command = "vc-1";
  result.spelled_words = std::vector<std::string>{"Nguyen"};
  EXPECT_EQ(
      to_json(result).dump(),
      R"({"id":"3f1c2b9e-4d5a-4e6f-8a7b-9c0d1e2f3a4b","text":"Claim 4471 was approved.","duration_ms":1834,)"
      R"("audio_length_secs":0.1,"created_at":"2025-03-05T14:07:09.120+00:00","source":"file:claim-notes.m4a",)"
      R"("speaker_segments":[{"speaker":1,"text":"Hello."},{"speaker":2,"text":"Hi."}],)"
      R"("speaker_label_warning":"none","scratch_command":false,"voice_command":"vc-1","spelled_words":["Nguyen"]})");
}

// An empty list that was set is written as [], which differs from an unset one, whose member is
// left out. One third needs all 16 digits to read back as the same double.
TEST(TranscriptionResultJson, EmptyListsStayArraysAndFloatsReadBack) {
  TranscriptionResult result = file_result();
  result.speaker_segments = std::vector<engine::SpeakerSegment>{};
  result.spelled_words = std::vector<std::string>{};
  result.audio_length_secs = 1.0 / 3.0;
  const std::string text = to_json(result).dump();
  EXPECT_NE(text.find(R"("speaker_segments":[])"), std::string::npos);
  EXPECT_NE(text.find(R"("spelled_words":[])"), std::string::npos);
  EXPECT_NE(text.find(R"("audio_length_secs":0.3333333333333333,)"), std::string::npos);
  EXPECT_EQ(to_json(result)["audio_length_secs"].get<double>(), 1.0 / 3.0);

  // JSON has no way to write infinity, so the number becomes null.
  result.audio_length_secs = std::numeric_limits<double>::infinity();
  EXPECT_NE(to_json(result).dump().find(R"("audio_length_secs":null)"), std::string::npos);
}

// Case and surrounding white space are ignored, and a region may follow "en" after a hyphen or
// underscore. A space does not separate one, so "en us" is refused.
TEST(EnglishLanguage, KeptLanguages) {
  for (const char* yes : {"EN", " en ", "en-GB", "En_us", "English", "\ten\n"}) {
    EXPECT_TRUE(is_english_language_text(std::string_view(yes))) << yes;
  }
  for (const char* no : {"eng", "enx", "fr", "en us", "", "e"}) {
    EXPECT_FALSE(is_english_language_text(std::string_view(no))) << no;
  }
  // No language at all counts as English, whereas the empty string above does not.
  EXPECT_TRUE(is_english_language_text(std::nullopt));

  engine_init::EngineLifecycle life(false);
  EXPECT_TRUE(is_english_language(life));
  // The lock is held by a temporary and released when this statement ends, before the check below
  // runs.
  life.engine_reload.lock()->language = "de";
  EXPECT_FALSE(is_english_language(life));
}

// Only the first three arguments may be missing, becoming false, true and true. The second call
// passes the opposite values, showing that a given false is kept and not replaced by a default.
TEST(PostprocessOptionsFrom, MissingArgumentsTakeTheirDefaults) {
  const cleanup::PostprocessOptions defaults =
      postprocess_options_from(std::nullopt, std::nullopt, std::nullopt, true, true);
  EXPECT_EQ(defaults, (cleanup::PostprocessOptions{false, true, true, true, true}));
  EXPECT_EQ(postprocess_options_from(true, false, false, false, false),
            (cleanup::PostprocessOptions{true, false, false, false, false}));
  EXPECT_EQ(postprocess_options_from(false, true, true, true, true), defaults);
}

}  // namespace
}  // namespace ferrowhistle::dictation
