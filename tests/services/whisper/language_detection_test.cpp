// The language for "auto" through the real whisper.cpp with a generated multilingual model, whose
// scripted decoder guesses English whatever it hears. Every encoder run is counted with the
// positions it covered (encoder_runs.h): a whole window is 1500, the language is found in the
// first three seconds of speech, 256 (150 rounded up, encoder_window.h); a take within one window
// is encoded at 512. whisper.cpp's own detection would add a second run of 1500. Each recording
// finds its own language: a take in its take, anything else in the one call.
#include <gtest/gtest.h>

#include <thread>

#include "services/engine/take_ahead.h"
#include "services/whisper/encoder_runs.h"
#include "services/whisper/whisper_engine.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "tools/run_quietly.h"
#include "tools/speech_samples.h"

namespace ferrowhistle::whisper {
namespace {

using test::take_encoder_runs;
using Runs = std::vector<int>;

constexpr int kWindow = 1500;
constexpr int kFirstSeconds = 256;                     // three seconds of speech
constexpr int kShortTake = 512;                        // a take of a few seconds
constexpr std::size_t kLongImport = 70 * kSampleRate;  // three text windows

class LanguageDetectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const test::ScopedEnv cpu(kDisableGpuVariable, "1");
    folder_ = new test::TempFolder();
    const std::string path = (folder_->path() / "multilingual.bin").string();
    if (!test::run_quietly({FW_MAKE_TINY_MODEL, "--output", path, "--multilingual"})) return;
    model_ = new std::string(path);
    speech_ = new std::vector<float>(test::synthetic_speech(3.5));
  }
  static void TearDownTestSuite() {
    delete speech_;
    delete model_;
    delete folder_;
  }
  void SetUp() override {
    ASSERT_NE(model_, nullptr) << "the model generator failed";
    const test::ScopedEnv cpu(kDisableGpuVariable, "1");
    auto loaded = load_whisper_engine(*model_, std::nullopt);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
    engine_ = std::move(*loaded);
    engine_->set_processor_count(4);
    take_encoder_runs();  // the warm-up's
  }

  WhisperEngine& engine() { return *engine_; }
  static const std::vector<float>& speech() { return *speech_; }
  std::string final_text() {
    auto text = engine().transcribe_with_progress(speech(), {});
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
  }

  std::unique_ptr<WhisperEngine> engine_;
  static inline test::TempFolder* folder_ = nullptr;
  static inline std::string* model_ = nullptr;
  static inline std::vector<float>* speech_ = nullptr;
};

// Each pass of a session, as the setting stands before it: one window per pass, and with "auto"
// the first three seconds once more, on every pass: no pass takes the language another found.
TEST_F(LanguageDetectionTest, AutoFindsEachRecordingsLanguageInItsFirstSecondsAndEveryPassEncodesOneWindow) {
  struct Step {
    const char* set;  // nullptr: the setting stays
    Runs runs;
  };
  const std::vector<Step> session = {
      {"en", {kWindow}},
      {"auto", {kFirstSeconds, kWindow}},
      {nullptr, {kFirstSeconds, kWindow}},
      {nullptr, {kFirstSeconds, kWindow}},
      {"de", {kWindow}},
      {"", {kFirstSeconds, kWindow}},  // blank asks for detection too
  };
  const std::string fixed = [&] {
    engine().set_language("en");
    return final_text();
  }();
  take_encoder_runs();
  for (std::size_t i = 0; i < session.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "pass " << i << " after " << (session[i].set ? session[i].set : "(same)"));
    if (session[i].set != nullptr) engine().set_language(session[i].set);
    EXPECT_EQ(final_text(), fixed) << "the found language decodes as the language set";
    EXPECT_EQ(take_encoder_runs(), session[i].runs);
  }
}

// Two takes with "auto", each in its own language: each take's language is the one found on that
// take (while it recorded, or by its own pass), never the one an earlier take found. The generated
// model always guesses English, so the first take is given another language as if found in it; the
// prompt decoded over each window names the language it was decoded in.
TEST_F(LanguageDetectionTest, EachTakeIsDecodedInTheLanguageFoundOnItNeverAnEarlierTakes) {
  const auto prompt_in = [&](const char* language) {
    engine().set_language(language);
    EXPECT_TRUE(engine().transcribe_take(speech(), nullptr, nullptr).has_value());
    const std::vector<test::EncodedWindow> windows = test::take_encoded_windows();
    return windows.empty() ? 0 : windows.back().prompt;
  };
  const std::uint64_t english = prompt_in("en");
  const std::uint64_t german = prompt_in("de");
  ASSERT_NE(english, german);

  engine().set_language("auto");
  ASSERT_TRUE(engine().detects_language());
  testing::LogCapture log;
  auto first = std::make_shared<engine::TakeAhead>();
  first->keep_language(engine().ahead_key(), "de");  // found while the first take recorded
  ASSERT_TRUE(engine().transcribe_take(speech(), first.get(), nullptr).has_value());
  auto windows = test::take_encoded_windows();
  ASSERT_EQ(windows.size(), 1U) << "its language was found: no detection";
  EXPECT_EQ(windows[0].prompt, german);

  auto second = std::make_shared<engine::TakeAhead>();
  ASSERT_TRUE(engine().transcribe_take(speech(), second.get(), nullptr).has_value());
  windows = test::take_encoded_windows();
  ASSERT_EQ(windows.size(), 2U) << "found on this take";
  EXPECT_EQ(windows[0].positions, kFirstSeconds);
  EXPECT_EQ(windows[1].positions, kShortTake);
  EXPECT_EQ(windows[1].prompt, english) << "decoded in its own language, not the first take's";
  EXPECT_EQ(second->language(engine().ahead_key()), "en");
  EXPECT_EQ(first->language(engine().ahead_key()), "de") << "each take keeps its own";
  EXPECT_EQ(log.count_containing("Detected language: en"), 1U) << log.text();
}

// A take's first seconds, handed over while it records: the language is found there once, and the
// stop's pass only decodes, also when the detection has not had its turn before the stop.
TEST_F(LanguageDetectionTest, ADetectionHandedInAheadLeavesThePassItsWindowOnly) {
  engine().set_language("auto");
  const std::vector<float> first_seconds(speech().begin(), speech().begin() + kLanguageSpeechSamples);
  auto take = std::make_shared<engine::TakeAhead>();
  engine().detect_language_ahead(take, first_seconds);
  ASSERT_TRUE(engine().transcribe_take(speech(), take.get(), nullptr).has_value());
  EXPECT_EQ(take_encoder_runs(), (Runs{kFirstSeconds, kShortTake}));

  engine().detect_language_ahead(take, first_seconds);
  ASSERT_TRUE(engine().transcribe_take(speech(), take.get(), nullptr).has_value());
  EXPECT_EQ(take_encoder_runs(), (Runs{kShortTake})) << "found already for this take: nothing to do ahead";
}

// A detection ahead whose take was cancelled, or whose setting changed before its turn, is dropped;
// the take's pass finds the language itself, under the setting as it is then.
TEST_F(LanguageDetectionTest, ADetectionAheadIsDroppedWhenItsTakeOrItsSettingIsGone) {
  const std::vector<float> first_seconds(speech().begin(), speech().begin() + kLanguageSpeechSamples);
  struct Case {
    const char* name;
    bool cancelled;
  };
  for (const Case c : {Case{"cancelled take", true}, Case{"setting changed", false}}) {
    SCOPED_TRACE(c.name);
    engine().set_language("auto");
    auto take = std::make_shared<engine::TakeAhead>();
    testing::LogCapture log;
    const auto hold = test::hold_next_encoder_run();
    std::thread busy([&] { EXPECT_TRUE(engine().transcribe(speech()).has_value()); });  // ahead of the detection
    ASSERT_TRUE(hold->wait_until_held());
    engine().detect_language_ahead(take, first_seconds);
    if (c.cancelled) {
      take->drop();
    } else {
      engine().set_language("auto");
    }
    hold->release();
    busy.join();
    take_encoder_runs();
    if (!c.cancelled) {
      ASSERT_TRUE(engine().transcribe_take(speech(), take.get(), nullptr).has_value());
      EXPECT_EQ(take_encoder_runs(), (Runs{kFirstSeconds, kShortTake}));
    }
    // A dropped detection is let go on the engine's thread after the pass ahead of it, which
    // nothing here waits for when the take was cancelled.
    EXPECT_TRUE(ferrowhistle::testing::eventually([&] {
      return log.text().find("Language detection ahead dropped") != std::string::npos;
    })) << log.text();
  }
}

// An import of several windows finds the language once, in its first seconds.
TEST_F(LanguageDetectionTest, ALongImportFindsTheLanguageOnce) {
  std::vector<float> recording;
  while (recording.size() < kLongImport) recording.insert(recording.end(), speech().begin(), speech().end());
  recording.resize(kLongImport);
  engine().set_language("auto");
  ASSERT_TRUE(engine().transcribe_with_progress(recording, {}).has_value());
  EXPECT_EQ(take_encoder_runs(), (Runs{kFirstSeconds, kWindow, kWindow, kWindow}));
  ASSERT_TRUE(engine().transcribe_with_progress(recording, {}).has_value());
  EXPECT_EQ(take_encoder_runs(), (Runs{kFirstSeconds, kWindow, kWindow, kWindow})) << "and the next import again";
}

TEST(LanguageDetectionEnglishModelTest, AnEnglishOnlyModelHasNoLanguageToFind) {
  const test::ScopedEnv cpu(kDisableGpuVariable, "1");
  auto loaded = load_whisper_engine(FW_TINY_MODEL_PATH, std::nullopt);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
  WhisperEngine& engine = **loaded;
  engine.set_language("auto");
  EXPECT_FALSE(engine.detects_language());
  take_encoder_runs();
  auto take = std::make_shared<engine::TakeAhead>();
  engine.detect_language_ahead(take, test::synthetic_speech(3.0));
  ASSERT_TRUE(engine.transcribe_with_progress(test::synthetic_speech(3.5), {}).has_value());
  EXPECT_EQ(take_encoder_runs(), (Runs{kWindow}));
}

}  // namespace
}  // namespace ferrowhistle::whisper
