// The events the core sends to the pages, held to their declarations: the list the pages' types
// are generated from, what each sender's C++ payload becomes, and the in-memory shell's check that
// every other test relies on to notice a payload that drifted from its declaration.
#include "commands/page_events.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/page_shape.h"
#include "platform/updater.h"
#include "services/backup/restore.h"
#include "services/dictation/shortcut_take.h"
#include "services/dictation/stop_watchdog.h"
#include "services/dictation/transcription_progress.h"
#include "services/doc_terms/scan_worker.h"
#include "services/models/download_progress.h"
#include "services/storage/open_database.h"
#include "services/whisper/chunk_progress.h"
#include "support/platform/memory_shell.h"

namespace ferrowhistle::commands {
namespace {

// A declared type must fit the C++ type it is bound to; the declarations do not compile otherwise.
static_assert(pages::payload_fits<void>(pages::types::null));
// `void` stands for an event without a payload, so it may be declared as nothing but null here.
static_assert(!pages::payload_fits<void>(pages::types::text));
static_assert(pages::payload_fits<std::string>(pages::types::text));
static_assert(!pages::payload_fits<std::string>(pages::types::integer));
// A C++ type can fit one numeric declaration and not the other: a float passes as a number but not
// as an integer, and a 64-bit count is refused as a number.
static_assert(pages::payload_fits<float>(pages::types::number));
static_assert(!pages::payload_fits<float>(pages::types::integer));
static_assert(!pages::payload_fits<std::uint64_t>(pages::types::number));
// Nullability has to agree both ways: an optional needs a nullable declaration, and a plain string
// may not claim one, as the next three checks show.
constexpr pages::Type kEventsNullableText = pages::types::nullable(pages::types::text);
static_assert(pages::payload_fits<std::optional<std::string>>(kEventsNullableText));
static_assert(!pages::payload_fits<std::string>(kEventsNullableText));
static_assert(!pages::payload_fits<std::optional<std::string>>(pages::types::text));

// Walks the whole list and looks each name up again, so the list and the lookup cannot disagree.
// Two entries with the same name fail at the insert, and an unknown name must give an empty
// answer.
TEST(PageEventsTest, EveryEventIsListedOnceAndFoundByName) {
  std::set<std::string_view> names;
  for (const pages::EventDescription& event : page_events()) {
    EXPECT_TRUE(names.insert(event.name).second) << event.name << " is listed twice";
    // Stops the test instead of going on, as a description's payload is dereferenced wherever a
    // shape is checked against it.
    ASSERT_NE(event.payload, nullptr) << event.name;
    const auto found = find_page_event(event.name);
    ASSERT_TRUE(found.has_value()) << event.name;
    // Compares the pointers, so the lookup has to return the very declaration in the list and not
    // another one that looks the same.
    EXPECT_EQ(found->payload, event.payload);
  }
  EXPECT_FALSE(find_page_event("no-such-event").has_value());
}

// Senders whose payloads the other tests do not all reach, each payload built from its C++ type in
// the forms the sender produces.
struct PayloadCase {
  // Names the case in the failure message, since several cases share one event.
  const char* what;
  pages::EventDescription event;
  nlohmann::ordered_json payload;
};

// Pairs each event's own description with JSON made by the conversion for the sender's type, so a
// field renamed or retyped on one side only shows up as a mismatch.
std::vector<PayloadCase> sender_payloads() {
  models::ModelDownloadProgress loading;  // the engine loading from disk: no download context
  // Progress is not always a fraction from 0 to 1: the declaration has to accept this negative
  // number too.
  loading.progress = -1.0F;
  loading.status = "Loading speech engine...";
  models::ModelDownloadProgress downloading;
  // The figures agree with each other: 10 of 20 bytes is 0.5.
  downloading.progress = 0.5F;
  downloading.downloaded_bytes = 10;
  downloading.total_bytes = 20;
  downloading.status = "Downloading";
  downloading.step = models::DownloadStep{1, 2};
  downloading.kind = "speaker-labels";
  downloading.label = "speaker labels";
  downloading.background = true;
  downloading.eta_secs = 30;
  downloading.state = "downloading";
  // Copied once every field above is set, so the failure still carries the step, label and byte
  // counts; only its state and error differ.
  models::ModelDownloadProgress failed = downloading;
  failed.state = "failed";
  failed.error = std::string(models::kDownloadDidNotFinish);

  dictation::ShortcutTakeOutcome pasted;
  pasted.id = "t1";
  pasted.text = "claim noted";
  pasted.words = 2;
  pasted.target_app = "Editor";
  pasted.pasted = true;
  database::DictionaryTerm term;
  term.id = "d1";
  term.term = "subrogation";
  // One term is enough to have the shape of a list element checked; an empty list would have no
  // element to compare.
  pasted.added_terms.push_back(term);
  // Everything but the note keeps its default, which puts the outcome's absent values through the
  // check.
  dictation::ShortcutTakeOutcome scratched;
  scratched.note = "Removed.";

  using platform::UpdateEvent;
  // Where a value may be absent, the event appears with and without it: an update's size is
  // nullopt and then 4096, a partial text is nullopt and then "so far". A declaration that forgot
  // null fails on the first form, one with the wrong type on the second.
  return {
      {"a download with its context", models::kModelDownloadProgressEvent.describe(), to_json(downloading)},
      {"a failed download", models::kModelDownloadProgressEvent.describe(), to_json(failed)},
      {"the engine loading from disk", models::kModelDownloadProgressEvent.describe(), to_json(loading)},
      {"a pasted shortcut take", dictation::kShortcutTakeFinishedEvent.describe(), to_json(pasted)},
      {"a scratched shortcut take", dictation::kShortcutTakeFinishedEvent.describe(), to_json(scratched)},
      {"progress without text", dictation::kTranscriptionProgressEvent.describe(),
       to_json(dictation::TranscriptionProgress{0.1F, std::nullopt})},
      {"progress with text", dictation::kTranscriptionProgressEvent.describe(),
       to_json(dictation::TranscriptionProgress{0.5F, "so far"})},
      {"a chunk", whisper::kTranscriptionChunkEvent.describe(),
       to_json(whisper::ChunkProgressPayload{{2, 3, 1.5F, 1.0F, 3.0F}, 0.15F, 0.85F})},
      {"a scanned page", doc_terms::kProgressEvent.describe(),
       to_json(doc_terms::ScanProgress{1, 4, "claim.pdf", 2, 9, true})},
      {"restored transcriptions", backup::kRestoreProgressEvent.describe(),
       to_json(backup::RestoreProgressCount{3, 10})},
      {"an update starting, size unknown", platform::kUpdaterDownloadEvent.describe(),
       to_json(UpdateEvent{UpdateEvent::Kind::Started, std::nullopt, 0})},
      {"an update starting", platform::kUpdaterDownloadEvent.describe(),
       to_json(UpdateEvent{UpdateEvent::Kind::Started, 4096, 0})},
      {"an update's chunk", platform::kUpdaterDownloadEvent.describe(),
       to_json(UpdateEvent{UpdateEvent::Kind::Progress, std::nullopt, 1024})},
      {"an update finished", platform::kUpdaterDownloadEvent.describe(),
       to_json(UpdateEvent{UpdateEvent::Kind::Finished, std::nullopt, 0})},
      {"the library open again", storage::kLibraryUnavailableEvent.describe(),
       pages::payload_json(std::optional<std::string>())},
      {"the library in use", storage::kLibraryUnavailableEvent.describe(),
       pages::payload_json(std::optional<std::string>(storage::kLibraryInUse))},
  };
}

// An empty text from `shape_mismatch` means the payload fits; otherwise the text says what
// differs. The check does not stop at a mismatch, so one run reports every sender that drifted.
TEST(PageEventsTest, EverySendersPayloadFitsItsDeclaration) {
  for (const PayloadCase& c : sender_payloads()) {
    EXPECT_EQ(pages::shape_mismatch(*c.event.payload, nlohmann::json(c.payload)), "")
        << c.what << ": " << c.payload.dump();
  }
}

// What the in-memory shell catches, which every test that sends an event through it relies on: an
// event the pages were never told of, and a payload that left its declaration.
struct MadeUpCount {
  int count = 0;
};
// Gives {"count": 1} for a count of 1, which matches `kCountFields`. The made-up event is
// therefore refused for its name alone.
nlohmann::ordered_json to_json(const MadeUpCount& made_up) { return {{"count", made_up.count}}; }

constexpr pages::Field kCountFields[] = {{"count", pages::types::integer}};
constexpr pages::Event<MadeUpCount> kUndeclaredEvent{"made-up", pages::types::shape(kCountFields)};
// A name the core sends, declared again here.
constexpr pages::Event<std::string> kLookalikeEvent{"recording-force-stopped", pages::types::text};

// `EXPECT_NONFATAL_FAILURE` passes only when its statement raises exactly one non-fatal failure
// containing the given text, so a second complaint from the shell would fail the test as well.
TEST(PageEventsTest, TheTestShellFailsAnUndeclaredEventAndAPayloadThatLeftItsDeclaration) {
  platform::MemoryShell shell;
  EXPECT_NONFATAL_FAILURE(shell.emit_all(kUndeclaredEvent, MadeUpCount{1}),
                          "the event made-up is not one of the declared page events");
  EXPECT_NONFATAL_FAILURE(shell.emit_all(kLookalikeEvent, "stopped"),
                          "the event recording-force-stopped is not one of the declared page events");
  // `emit_json` takes ready-made JSON, which lets a payload through that the typed senders could
  // not build: here `count` is present and `done` is left out.
  EXPECT_NONFATAL_FAILURE(
      shell.emit_json(platform::kMainWindow, backup::kRestoreProgressEvent.describe(), {{"count", 1}}),
      "done: missing");
  EXPECT_NONFATAL_FAILURE(shell.emit_json(platform::kMainWindow, dictation::kRecordingForceStoppedEvent.describe(), 3),
                          "expected a text, found 3");
  // Sent outside the macro, so any complaint about this fitting payload fails the test directly.
  shell.emit_to(platform::kMainWindow, dictation::kRecordingForceStoppedEvent, "fits");
  // Two undeclared events, two misshapen payloads and the one that fits: the shell reports a bad
  // event but still records it. The assertion also guards the index 4 used below.
  ASSERT_EQ(shell.events().size(), 5u);
  EXPECT_EQ(shell.events()[4].window, platform::kMainWindow);
  EXPECT_EQ(shell.events()[4].payload, "fits");
}

}  // namespace
}  // namespace ferrowhistle::commands
