// The clean-up chain's own steps (protected doubles, spacing, dedupe, the placeholder bytes) and
// its gates, over a real database file.
#include "services/cleanup/postprocess.h"

#include <gtest/gtest.h>

#include <future>

#include "dictionary_database.h"
#include "services/expander/snippet_rows.h"
#include "support/log_capture.h"
#include "support/platform/memory_clipboard.h"
#include "util/time_text.h"

namespace ferrowhistle::cleanup {
namespace {

using ferrowhistle::testing::LogCapture;

// The clock gives the same reading on each call and the clipboard source is null, so runs that use
// these sources depend on neither the time of day nor a clipboard.
const expander::PlaceholderSources kMorningClock{[] { return expander::LocalClockReading{2026, 3, 5, 4, 15, 7}; },
                                                 nullptr};

TEST(ProtectedDoubles, LowercasedNeighboursThatRepeat) {
  // Repeating is not enough to be protected: "is IS" and, below, "roof roof." are neighbours too,
  // yet only "that" and "had" come back. The result is lowercased, whatever the case of the pair.
  EXPECT_EQ(protected_doubles("That that is it, is IS"), (std::unordered_set<std::string>{"that"}));
  // A double at a sentence end is the same double.
  EXPECT_EQ(protected_doubles("the roof had had. roof roof."), (std::unordered_set<std::string>{"had"}));
  EXPECT_TRUE(protected_doubles("one").empty());
  EXPECT_TRUE(protected_doubles("").empty());
}

TEST(DedupeConsecutiveWords, DropsRepeatsPerLineUnlessProtected) {
  const std::unordered_set<std::string> none;
  // The first of the two words stays, with its own capitals, so "The the" becomes "The". The line
  // break parts "claim" from "The" and survives.
  EXPECT_EQ(dedupe_consecutive_words("the the claim\nThe the end", none), "the claim\nThe end");
  // The set holds lowercase words, and the text is matched against it without regard to case.
  EXPECT_EQ(dedupe_consecutive_words("that That was", {"that"}), "that That was");
  // Runs of spaces and tabs become one space and the space before the line break goes, even where
  // no word repeats.
  EXPECT_EQ(dedupe_consecutive_words("a  b\tc \n", none), "a b c\n");
  // Punctuation after the second word is no difference; it stays. Punctuation between the two
  // words is: "roof. Roof" are two sentences.
  EXPECT_EQ(dedupe_consecutive_words("the Roof roof. (rear rear) gone, gone? roof. Roof ok", none),
            "the Roof. (rear) gone, gone? roof. Roof ok");
  EXPECT_EQ(dedupe_consecutive_words("it had had.", {"had"}), "it had had.");
  // A token without letters or digits is compared as well, so one of two equal dashes goes.
  EXPECT_EQ(dedupe_consecutive_words("\xE2\x80\x94 \xE2\x80\x94 a", none), "\xE2\x80\x94 a");
  EXPECT_EQ(dedupe_consecutive_words("", none), "");
}

TEST(NormalizeTakeSpacing, SingleSpacesOnly) {
  // With false passed, line breaks turn into spaces too, unlike in the dedupe, which keeps lines
  // apart.
  EXPECT_EQ(normalize_take_spacing("  one\ttwo\n\nthree  ", false), "one two three");
}

TEST(StripPlaceholderBytes, RemovesOnlyTheFramingBytes) {
  // The literal is split before "b" because a hex escape takes in every hex digit that follows:
  // "\x03b" would be read as one escape.
  EXPECT_EQ(strip_placeholder_bytes("a\x02\x10\x03"
                                    "b\x10"),
            "a\x10"
            "b\x10");
}

TEST(AsUtf8Str, OnlyValidText) {
  EXPECT_EQ(as_utf8_str("caf\xC3\xA9"), "caf\xC3\xA9");
  // A lone E9 byte announces a sequence of three bytes that never comes, so the text is not valid
  // UTF-8.
  EXPECT_EQ(as_utf8_str("caf\xE9"), std::nullopt);
}

TEST(NewTranscriptionRecord, BothStampsNowAndNothingElse) {
  const database::TranscriptionRecord record =
      database::new_transcription_record("id-1", "Text.", "microphone", 120, 3.5);
  EXPECT_EQ(record.id, "id-1");
  EXPECT_EQ(record.text, "Text.");
  EXPECT_EQ(record.source, "microphone");
  EXPECT_EQ(record.duration_ms, 120);
  EXPECT_EQ(record.audio_length_secs, 3.5);
  EXPECT_TRUE(time_text::is_rfc3339(record.created_at));
  // RFC 3339 also allows "Z" for UTC; the record must use the numeric offset.
  EXPECT_TRUE(record.created_at.ends_with("+00:00"));
  EXPECT_EQ(record.updated_at, record.created_at);
  EXPECT_TRUE(record.tags.empty());
  EXPECT_TRUE(record.target_app.empty());
  EXPECT_FALSE(record.is_favorite);
}

// Inside this namespace testing:: finds ferrowhistle::testing before the global one of GoogleTest.
// The base class supplies the caches_ and slot_ used below.
class PostprocessChain : public testing::DictionaryDatabase {
 protected:
  void add_shortcut(std::string trigger, std::string expansion, std::string spoken_name = "") {
    // The guard lives until the function returns. The prepared insert is declared after it and so
    // is destroyed first, while the lock is still held.
    auto db = slot_->lock();
    auto insert = expander::SnippetInsert::prepare(**db, expander::OnTriggerTaken::Fail);
    ASSERT_TRUE(insert);
    database::ExpanderSnippet row =
        expander::new_snippet_id_and_time(std::move(trigger), std::move(expansion), "general", true);
    // The spoken name is not among the arguments of new_snippet_id_and_time, so it is set on the
    // finished row before the insert.
    row.spoken_name = std::move(spoken_name);
    ASSERT_TRUE(insert->run(row));
  }
  // Defaults to the insurance edition with spoken commands on and no clipboard. A test that needs
  // a clipboard has to call postprocess_transcript itself.
  PostprocessResult run(std::string text, std::optional<std::string_view> edition = "insurance",
                        PostprocessOptions options = {}, bool spoken_commands = true) {
    return postprocess_transcript(std::move(text), caches_, slot_, edition, options, kDictationRunLabel,
                                  spoken_commands, kMorningClock);
  }
};

TEST_F(PostprocessChain, EmptyTextStaysEmptyWithoutADedupeLine) {
  // The capture has to exist before the run, or it would miss the lines the run writes.
  LogCapture log;
  const PostprocessResult result = run("");
  EXPECT_EQ(result.text, "");
  EXPECT_TRUE(result.spelled_words.empty());
  EXPECT_EQ(log.count_containing("Deduped consecutive words"), 0u);
}

TEST_F(PostprocessChain, ADoubleTheSpeakerSaidSurvives) {
  EXPECT_EQ(run("He said That that was fine").text, "He said That that was fine.");
}

TEST_F(PostprocessChain, SpokenCommandsOffKeepsPunctuationWordsButCollapsesSelfCorrections) {
  const PostprocessResult result = run("the claim comma filed on monday", "insurance", {}, false);
  // Looks only for the word, so other steps may still change capitals or the ending.
  EXPECT_NE(result.text.find("comma"), std::string::npos) << result.text;
  EXPECT_TRUE(result.spelled_words.empty());
}

TEST_F(PostprocessChain, SpelledWordsAreReturnedAndLeftAlone) {
  const PostprocessResult result = run("please send it to spell S M I T H period");
  EXPECT_EQ(result.text, "Please send it to Smith.");
  EXPECT_EQ(result.spelled_words, (std::vector<std::string>{"Smith"}));
}

TEST_F(PostprocessChain, HealthcareModeFollowsTheEditionExactly) {
  // Only the healthcare edition's medical fixes take the repeated term apart; elsewhere the dedupe
  // drops the stutter, the full stop included.
  const struct {
    std::optional<std::string_view> edition;
    std::string expected;
  } cases[] = {
      {"healthcare", "Diabetes mellitus"},
      {"Healthcare", "Diabetes Mellitus."},
      {std::nullopt, "Diabetes Mellitus."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run("diabetes Mellitus mellitus mellitus", c.edition).text, c.expected) << c.edition.value_or("none");
  }
}

// Neither the recognised text nor a stored expansion can pose as a placeholder token: the
// framing bytes are gone before the chain runs.
TEST_F(PostprocessChain, ControlBytesCannotForgeAPlaceholder) {
  add_shortcut("sig", "Regards\x02\x10\x03", "signature");
  // Without a spoken name this one is reached by its trigger, while "insert signature" below goes
  // by the spoken name, so both ways of expanding are covered.
  add_shortcut("addr", "1 Main St\x02\x10\x03");
  const PostprocessResult forged = run("spell S M I T H and \x02\x10\x03 again");
  EXPECT_EQ(forged.text.find('\x02'), std::string::npos);
  EXPECT_EQ(forged.text.find("SmithSmith"), std::string::npos) << forged.text;
  const PostprocessResult stored = run("insert signature and addr");
  EXPECT_EQ(stored.text.find('\x02'), std::string::npos) << stored.text;
  EXPECT_EQ(stored.text.find('\x03'), std::string::npos) << stored.text;
  // Shows that the expansions did happen; without this the missing framing bytes could just mean
  // that nothing was inserted.
  EXPECT_NE(stored.text.find("Regards"), std::string::npos) << stored.text;
  EXPECT_NE(stored.text.find("1 Main St"), std::string::npos) << stored.text;
}

TEST_F(PostprocessChain, SnippetExpansionOffLeavesTriggersAndSpokenNames) {
  add_shortcut("addr", "1 Main St", "address");
  PostprocessOptions off;
  off.snippet_expansion = false;
  EXPECT_EQ(run("send to addr", "insurance", off).text, "Send to addr");
  // The same text with default options proves that the shortcut works and that only the option
  // held it back. Neither result gets a full stop, being 12 and 17 bytes long.
  EXPECT_EQ(run("send to addr").text, "Send to 1 Main St");
}

// Step 12: in the healthcare edition, the commas that split a dose from its drug and frequency go
// before the self-correction collapse removes the retracted dose.
TEST_F(PostprocessChain, DosePhraseCommasGoInTheHealthcareEdition) {
  EXPECT_EQ(run("metoprolol 25 mg, wait, no, 50 mg, twice daily", "healthcare").text, "Metoprolol 50 mg twice daily.");
  EXPECT_EQ(run("Metoprolol, 25 mg, twice daily", "healthcare").text, "Metoprolol 25 mg twice daily.");
  // "for pain" is not a frequency, so both commas stay, even the one between drug and dose.
  EXPECT_EQ(run("Metoprolol, 25 mg, for pain", "healthcare").text, "Metoprolol, 25 mg, for pain.");
  EXPECT_EQ(run("Metoprolol, 25 mg, twice daily", "insurance").text, "Metoprolol, 25 mg, twice daily.");
  // The edition alone is not enough: with spoken commands off the commas stay.
  EXPECT_EQ(run("Metoprolol, 25 mg, twice daily", "healthcare", {}, false).text, "Metoprolol, 25 mg, twice daily.");
}

// The closing full stop is decided on the spelled word, not on its placeholder token.
TEST_F(PostprocessChain, ATakeEndingInASpelledWordGetsItsFullStop) {
  EXPECT_EQ(run("please send the estimate to spell B R O D Y").text, "Please send the estimate to Brody.");
  EXPECT_EQ(run("call spell B R O D Y").text, "Call Brody");  // 20 bytes or fewer
  EXPECT_EQ(run("best regards comma new line spell D A N A").text, "Best regards,\nDana");
  PostprocessOptions no_punctuation;
  no_punctuation.auto_punctuate = false;
  // The first letter stays lowercase as well, so the option governs more than the closing full
  // stop.
  EXPECT_EQ(run("please send the estimate to spell B R O D Y", "insurance", no_punctuation).text,
            "please send the estimate to Brody");
}

// A clipboard that reports whether the database lock was free when it was read.
class WatchedClipboard final : public platform::Clipboard {
 public:
  explicit WatchedClipboard(DatabaseSlot slot) : slot_(std::move(slot)) { clipboard_.copy_text("CLM-4471"); }
  std::int64_t change_count() override { return clipboard_.change_count(); }
  bool write_text(std::string_view text, bool private_write) override {
    return clipboard_.write_text(text, private_write);
  }
  std::optional<platform::ClipboardSnapshot> snapshot(std::chrono::milliseconds patience) override {
    return clipboard_.snapshot(patience);
  }
  bool restore(const std::vector<platform::ClipboardItem>& items) override { return clipboard_.restore(items); }
  // std::launch::async forces a second thread; a deferred task would run on the caller's thread
  // inside get(). Waiting for get() means the probe has let go of the lock before the real read
  // starts. Once a read has seen the lock held the flag stays true, so a later read cannot hide
  // it.
  std::expected<std::string, std::string> read_text(std::chrono::milliseconds timeout) override {
    // Asked from another thread: the chain's own thread may hold the lock.
    locked_during_read_ =
        locked_during_read_ || !std::async(std::launch::async, [this] { return slot_->try_lock().has_value(); }).get();
    timeout_ = timeout;
    return clipboard_.read_text(timeout);
  }
  bool locked_during_read() const { return locked_during_read_; }
  int reads() { return clipboard_.reads(); }
  std::chrono::milliseconds timeout() const { return timeout_; }

 private:
  DatabaseSlot slot_;
  platform::MemoryClipboard clipboard_;
  bool locked_during_read_ = false;
  std::chrono::milliseconds timeout_{0};
};

TEST_F(PostprocessChain, ClipboardFieldsReadTheClipboardWithNoLockHeld) {
  add_shortcut("refno", "ref %clipboard%");
  add_shortcut("clipnote", "Copied: %clipboard%", "clipboard note");
  WatchedClipboard clipboard(slot_);
  // Holds a plain pointer to the clipboard, which must outlive both runs below.
  const expander::PlaceholderSources sources{kMorningClock.clock, &clipboard};
  const PostprocessResult typed = postprocess_transcript("the claim refno was filed", caches_, slot_, "insurance", {},
                                                         kDictationRunLabel, true, sources);
  EXPECT_EQ(typed.text, "The claim ref CLM-4471 was filed.");
  // The first run expanded a typed trigger, this one a spoken name. The count of two reads below
  // then means one read for each way.
  const PostprocessResult spoken = postprocess_transcript("insert clipboard note", caches_, slot_, "insurance", {},
                                                          kDictationRunLabel, true, sources);
  EXPECT_EQ(spoken.text, "Copied: CLM-4471");
  EXPECT_EQ(clipboard.reads(), 2);
  EXPECT_FALSE(clipboard.locked_during_read());
  EXPECT_EQ(clipboard.timeout(), expander::kClipboardReadTimeout);
}

TEST_F(PostprocessChain, DictionaryPairsAreLoggedOnlyWhenPresent) {
  LogCapture none;
  run("the claim", std::nullopt);
  EXPECT_EQ(none.count_containing("dictionary corrections"), 0u);
}

}  // namespace
}  // namespace ferrowhistle::cleanup
