// The language for "auto" through the real whisper.cpp with a generated multilingual model, whose
// scripted decoder guesses English whatever it hears. Every encoder run is counted with the
// positions it covered (encoder_runs.h): a whole window is 1500, the language is found in the
// first three seconds of speech, 150. whisper.cpp's own detection would add a second run of 1500.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "services/whisper/encoder_runs.h"
#include "services/whisper/whisper_engine.h"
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
constexpr int kFirstSeconds = 150;                     // three seconds of speech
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
    auto text = engine().transcribe_final(speech());
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
  }

  std::unique_ptr<WhisperEngine> engine_;
  static inline test::TempFolder* folder_ = nullptr;
  static inline std::string* model_ = nullptr;
  static inline std::vector<float>* speech_ = nullptr;
};

// Each pass of a session, as the setting stands before it: one window per pass, and with "auto"
// the first three seconds once more until the language is found, never a second window.
TEST_F(LanguageDetectionTest, AutoFindsTheLanguageOnceInTheFirstSecondsAndEveryPassEncodesOneWindow) {
  struct Step {
    const char* set;  // nullptr: the setting stays
    Runs runs;
  };
  const std::vector<Step> session = {
      {"en", {kWindow}},
      {"auto", {kFirstSeconds, kWindow}},
      {nullptr, {kWindow}},
      {nullptr, {kWindow}},
      {"auto", {kFirstSeconds, kWindow}},  // set again: found again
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
    EXPECT_FALSE(engine().language_pending());
  }
}

// A take's first seconds, handed over while it records: the stop's pass finds the language there
// and encodes its window only, also when the detection has not had its turn yet.
TEST_F(LanguageDetectionTest, ADetectionHandedInAheadLeavesThePassOneWindow) {
  engine().set_language("auto");
  ASSERT_TRUE(engine().language_pending());
  const std::vector<float> first_seconds(speech().begin(), speech().begin() + kLanguageSpeechSamples);

  std::latch pass_handed_in(1);
  engine().detect_language_ahead(first_seconds, [&] {
    pass_handed_in.wait();  // the stop comes before the detection's turn
    return true;
  });
  std::thread stop([&] {
    pass_handed_in.count_down();
    (void)final_text();
  });
  stop.join();
  EXPECT_EQ(take_encoder_runs(), (Runs{kFirstSeconds, kWindow}));
  EXPECT_FALSE(engine().language_pending());

  engine().detect_language_ahead(first_seconds, [] { return true; });
  (void)final_text();
  EXPECT_EQ(take_encoder_runs(), (Runs{kWindow})) << "found already: nothing to do ahead";
}

// A detection ahead whose take was cancelled, or whose setting changed before its turn, is dropped;
// the next pass finds the language itself, under the setting as it is then.
TEST_F(LanguageDetectionTest, ADetectionAheadIsDroppedWhenItsTakeOrItsSettingIsGone) {
  const std::vector<float> first_seconds(speech().begin(), speech().begin() + kLanguageSpeechSamples);
  struct Case {
    const char* name;
    bool wanted;
    bool set_again;
  };
  for (const Case c : {Case{"cancelled take", false, false}, Case{"setting changed", true, true}}) {
    SCOPED_TRACE(c.name);
    engine().set_language("auto");
    (void)final_text();  // found under the first setting
    engine().set_language("auto");
    take_encoder_runs();
    testing::LogCapture log;
    std::latch setting_done(1);
    engine().detect_language_ahead(first_seconds, [&] {
      setting_done.wait();
      return c.wanted;
    });
    if (c.set_again) engine().set_language("auto");
    setting_done.count_down();
    (void)final_text();
    EXPECT_EQ(take_encoder_runs(), (Runs{kFirstSeconds, kWindow}));
    EXPECT_NE(log.text().find("Language detection ahead dropped"), std::string::npos) << log.text();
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
}

TEST(LanguageDetectionEnglishModelTest, AnEnglishOnlyModelHasNoLanguageToFind) {
  const test::ScopedEnv cpu(kDisableGpuVariable, "1");
  auto loaded = load_whisper_engine(FW_TINY_MODEL_PATH, std::nullopt);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
  WhisperEngine& engine = **loaded;
  engine.set_language("auto");
  EXPECT_FALSE(engine.language_pending());
  take_encoder_runs();
  engine.detect_language_ahead(test::synthetic_speech(3.0), [] { return true; });
  ASSERT_TRUE(engine.transcribe_final(test::synthetic_speech(3.5)).has_value());
  EXPECT_EQ(take_encoder_runs(), (Runs{kWindow}));
}

}  // namespace
}  // namespace ferrowhistle::whisper
