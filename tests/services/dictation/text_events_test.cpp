#include "services/dictation/text_events.h"

#include <gtest/gtest.h>

#include "support/platform/memory_shell.h"

namespace ferrowhistle::dictation {
namespace {

TEST(TextEventsTest, SendsTheTextAsAStringToEveryWindow) {
  platform::MemoryShell shell;
  emit_text_event(shell, "global-recording-error", "Already recording");
  emit_text_event(shell, "recording-force-stopped", "bad \xff byte");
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
