// The speaker-label commands as the pages call them, in a scratch data folder. This build names no
// download server or package digest, so a first use cannot download the package.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>

#include "commands/areas.h"
#include "commands/dispatcher.h"
#include "commands/families.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "services/app_state/app_state.h"
#include "support/declared_answers.h"
#include "support/platform/memory_shell.h"
#include "support/stub_speech_engine.h"
#include "support/temp_folder.h"

namespace ferrowhistle::commands {
namespace {

using namespace std::chrono_literals;

// Returns a filled registry, so that the fixture can build its dispatcher in a member initializer.
CommandRegistry speaker_label_registry() {
  CommandRegistry registry;
  register_speaker_label_commands(registry);
  return registry;
}

class SpeakerLabelCommandsTest : public ::testing::Test {
 protected:
  // The environment variable belongs to the whole process, so its old value is kept and put back
  // by the destructor. It is set after the members are built, and only folders looked up from then
  // on land in the scratch folder.
  SpeakerLabelCommandsTest() : state_(AppState::create()), runtime_(1, 2) {
    if (const char* value = std::getenv("XDG_DATA_HOME")) saved_ = value;
    ::setenv("XDG_DATA_HOME", temp_.path().c_str(), 1);
  }
  ~SpeakerLabelCommandsTest() override {
    if (saved_) {
      ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }

  // The answer, or nullopt when none came within five seconds.
  std::optional<CommandAnswer> call(std::string name) {
    // Shared with the callback, so an answer that comes after the five seconds still finds a live
    // promise although this call has returned.
    auto answered = std::make_shared<std::promise<CommandAnswer>>();
    auto future = answered->get_future();
    EXPECT_TRUE(dispatcher_.dispatch(
        CommandCall{name, CallPayload(nlohmann::json::object()),
                    ferrowhistle::testing::checking_declared_answer(
                        name, [answered](CommandAnswer a) { answered->set_value(std::move(a)); })}));
    if (future.wait_for(5s) != std::future_status::ready) return std::nullopt;
    return future.get();
  }

  test::TempFolder temp_;
  // Empty when the variable was not set at all, which the destructor restores by unsetting it, not
  // by setting an empty value.
  std::optional<std::string> saved_;
  std::unique_ptr<AppState> state_;
  platform::MemoryShell shell_;
  TaskRuntime runtime_;
  platform::Desktop desktop_{shell_, {}};
  commands::Areas areas_{*state_, desktop_, runtime_};
  Dispatcher dispatcher_{CommandContext{*state_, areas_, runtime_}, speaker_label_registry()};
};

TEST_F(SpeakerLabelCommandsTest, NothingInstalledAndNothingToDownload) {
  auto status = call("get_speaker_label_status");
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->ok);
  EXPECT_EQ(status->body, "\"not_ready\"");

  const auto prepared = call("prepare_diarization_engine");
  ASSERT_TRUE(prepared);
  EXPECT_FALSE(prepared->ok);
  EXPECT_EQ(prepared->body, "Speaker labels are not available in this build.");
  // A refused preparation leaves no engine behind, and the status asked again below has not
  // changed.
  EXPECT_EQ(state_->diarization_engine->get(), nullptr);

  status = call("get_speaker_label_status");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->body, "\"not_ready\"");
}

// The test holds the engine's lock while it asks. A status that waited for that lock would give no
// answer in five seconds, and `call` would return nullopt.
TEST_F(SpeakerLabelCommandsTest, StatusAnswersWhileALabellingHoldsTheEngine) {
  state_->diarization_engine->set(std::make_shared<ferrowhistle::testing::StubSpeechEngine>());
  // Readiness is kept in this flag beside the engine, so it can be read without the engine's lock.
  state_->diarization_engine_present->store(true);
  const auto held = state_->diarization_engine->lock();
  const auto status = call("get_speaker_label_status");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->body, "\"ready\"");
}

}  // namespace
}  // namespace ferrowhistle::commands
