#include "services/dictation/text_events.h"

#include <gtest/gtest.h>

#include "services/dictation/stop_watchdog.h"
#include "services/dictation/take_presses.h"
#include "support/platform/memory_shell.h"

namespace ferrowhistle::dictation {
namespace {

TEST(TextEventsTest, SendsTheTextAsAStringToEveryWindow) {
  platform::MemoryShell shell;
  emit_text_event(shell, kGlobalRecordingErrorEvent, "Already recording");
  emit_text_event(shell, kRecordingForceStoppedEvent, "bad \xff byte");
  const auto events = shell.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].window, "");
  EXPECT_EQ(events[0].name, "global-recording-error");
  EXPECT_EQ(events[0].payload.dump(), "\"Already recording\"");
  // An invalid byte in a system error text must not make the payload unserialisable.
  EXPECT_EQ(events[1].payload.get<std::string>(), "bad \xEF\xBF\xBD byte");
}

}  // namespace
}  // namespace ferrowhistle::dictation
