// A paste end to end on a private X server: a real X11 window that owns the clipboard with the
// user's words receives dictated text through the real clipboard (Qt's) and XTest keys, and the
// clipboard holds the user's words again after the restore.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "child_program.h"
#include "platform/clipboard_snapshot.h"
#include "platform/linux/xvfb.h"
#include "platform/unavailable_desktop.h"
#include "services/paste/hotkey_paste.h"
#include "services/voice_commands/runner.h"
#include "support/log_capture.h"
#include "support/platform/memory_shell.h"
#include "support/temp_folder.h"
#include "x11_editor_window.h"
#include "x11_paste_desk.h"

// After Qt: Xlib defines names Qt uses.
#include <X11/XKBlib.h>

namespace ferrowhistle::shell {
namespace {

using namespace std::chrono_literals;

// The paste runs off the GUI thread, which goes on answering the clipboard and the X server
// meanwhile, as the program's own does. Nothing when the paste has not ended within the wait.
std::optional<paste::PasteOutcome> paste_while_spinning(paste::PasteDesk& desk,
                                                        const paste::HotkeyPasteRequest& request,
                                                        std::chrono::milliseconds wait = 10s) {
  std::optional<paste::PasteOutcome> outcome;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    outcome = paste::system_paste_transcription(desk, request);
    finished = true;
  });
  const bool ended = spin_until([&] { return finished.load(); }, wait);
  worker.join();
  if (!ended) return std::nullopt;
  return outcome;
}

// A private X server with Qt's application on it, as each test's clipboard and windows need.
class X11PasteTest : public ::testing::Test {
 protected:
  X11PasteTest() {
    XInitThreads();
    if (!server.running()) return;
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    application_.emplace(argc_, argv_);
  }

  testing::Xvfb server;

 private:
  int argc_ = 1;
  char name_[15] = "x11_paste_test";
  char* argv_[2] = {name_, nullptr};
  std::optional<QGuiApplication> application_;
};

TEST_F(X11PasteTest, TheTextArrivesThroughTheClipboardAndXTestAndTheUsersClipboardComesBack) {
  ASSERT_TRUE(server.running());
  ferrowhistle::testing::LogCapture logs;

  // The target program's process: the window carries its pid, as a real program's would.
  const pid_t program = ::fork();
  if (program == 0) {
    ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  EditorWindow editor(server.display(), program);

  X11PasteParts parts;
  ASSERT_TRUE(parts.opened());
  EXPECT_TRUE(parts.accessibility->can_reach_other_programs()) << "Xvfb offers XTEST";
  platform::UnavailableFocusedFieldReader fields;
  paste::PasteDesk desk = parts.desk(fields);
  const auto front = paste::frontmost_app(*parts.apps);
  ASSERT_TRUE(front);
  EXPECT_EQ(front->name, "Notes");
  paste::set_previous_app(front, parts.targets);
  const auto events_before = parts.counters->read();
  ASSERT_TRUE(events_before);

  const auto outcome = paste_while_spinning(desk, {"Dictated through X11.", true, false});
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, true) << (outcome->has_value() ? "" : outcome->error().message);
  ASSERT_TRUE(spin_until([&] { return editor.text() == "Dictated through X11."; })) << editor.text();

  // The Ctrl+V counted as one key press (the Control key alone does not count).
  const auto record = parts.dictation.last.get();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->expected_events, events_before->total() + 1);
  EXPECT_EQ(parts.counters->read()->total(), events_before->total() + 1);

  ASSERT_TRUE(spin_until([&] { return logs.count_containing("paste #1: restore ran ok=true") == 1; })) << logs.text();
  editor.read_clipboard();
  ASSERT_TRUE(spin_until([&] { return editor.read_result().has_value(); }));
  EXPECT_EQ(editor.read_result(), "the user's earlier words");

  ::kill(program, SIGTERM);
  ::waitpid(program, nullptr, 0);
}

// A program of the X11 tests: its process, whose pid the window carries as a real program's would.
class StandInProcess {
 public:
  StandInProcess() : pid_(::fork()) {
    if (pid_ == 0) {
      ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~StandInProcess() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  StandInProcess(const StandInProcess&) = delete;
  StandInProcess& operator=(const StandInProcess&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

// One space between dictations through the clipboard and XTest's paste key, where the other
// program's field cannot be read: the last dictation's end decides, while the take goes to the
// same program and no key or click was counted there since.
TEST_F(X11PasteTest, ATakeAfterADictationInTheSameFieldBeginsWithOneSpace) {
  ASSERT_TRUE(server.running());

  StandInProcess notes_program;
  StandInProcess mail_program;
  EditorWindow notes(server.display(), notes_program.pid());
  EditorWindow mail(server.display(), mail_program.pid());
  X11PasteParts parts;
  ASSERT_TRUE(parts.opened());
  platform::UnavailableFocusedFieldReader fields;
  paste::PasteDesk desk = parts.desk(fields);

  // A take ended in `editor`'s program, pasted, and arrived as `arrives`.
  const auto take = [&](EditorWindow& editor, const std::string& text, const std::string& arrives) {
    editor.activate();
    const auto front = paste::frontmost_app(*parts.apps);
    ASSERT_TRUE(front);
    paste::set_previous_app(front, parts.targets);
    const auto outcome = paste_while_spinning(desk, {text, true, false});
    ASSERT_TRUE(outcome && outcome->has_value()) << (outcome && !outcome->has_value() ? outcome->error().message : "");
    EXPECT_TRUE(spin_until([&] { return editor.text() == arrives; })) << editor.text();
  };
  const struct {
    const char* label;
    std::string earlier;  // the dictation before, into the same field unless `other_field`
    bool other_field;
    std::string typed_between;
    std::string field;
  } cases[] = {
      {"a word", "The roof was checked", false, "", "The roof was checked Photos attached."},
      {"a full stop", "The roof was checked.", false, "", "The roof was checked. Photos attached."},
      {"a space", "The roof was checked. ", false, "", "The roof was checked. Photos attached."},
      {"a line break", "Roof:\n", false, "", "Roof:\nPhotos attached."},
      {"an opening bracket", "Damage to the (", false, "", "Damage to the (Photos attached."},
      {"an empty field", "", false, "", "Photos attached."},
      {"another field", "The roof was checked", true, "", "Photos attached."},
      // The typed words are counted, not read: no space is guessed after them.
      {"typed text between", "The roof was checked", false, " and the gutter",
       "The roof was checked and the gutterPhotos attached."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    paste::forget_last_dictation(parts.dictation);
    notes.clear();
    mail.clear();
    if (!c.earlier.empty()) take(c.other_field ? mail : notes, c.earlier, c.earlier);
    if (!c.typed_between.empty()) {
      notes.activate();
      const auto counted = parts.counters->read();
      ASSERT_TRUE(counted);
      ASSERT_TRUE(parts.keys->type_unicode(c.typed_between).has_value());
      ASSERT_TRUE(spin_until([&] { return notes.text() == c.earlier + c.typed_between; })) << notes.text();
      ASSERT_TRUE(spin_until([&] { return parts.counters->read()->total() >= counted->total() + 3; }));
    }
    take(notes, "Photos attached.", c.field);
  }
}

// On a busy desktop the program that owns the user's clipboard may hand it over late or not at
// all: the save waits for it as long as the paste waits for its target, and a clipboard that could
// not be kept is never written over without a word.
TEST_F(X11PasteTest, TheUsersClipboardIsWaitedForAndNeverLostSilently) {
  ASSERT_TRUE(server.running());
  ferrowhistle::testing::LogCapture logs;
  StandInProcess program;
  EditorWindow editor(server.display(), program.pid());
  X11PasteParts parts;
  ASSERT_TRUE(parts.opened());
  platform::UnavailableFocusedFieldReader fields;
  paste::PasteDesk desk = parts.desk(fields);
  const struct {
    const char* label;
    std::optional<std::chrono::milliseconds> owner_answers_after;
    std::optional<std::string> note;
  } cases[] = {
      {"the owner answers after 1 s", 1s, std::nullopt},
      {"the owner never answers", std::nullopt, "your clipboard could not be kept"},
  };
  int restores = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    paste::forget_last_dictation(parts.dictation);
    editor.clear();
    editor.take_clipboard();
    editor.set_owner_delay(c.owner_answers_after);
    paste::set_previous_app(paste::frontmost_app(*parts.apps), parts.targets);
    const auto outcome = paste_while_spinning(desk, {"Dictated on a busy desktop.", true, false}, 60s);
    ASSERT_TRUE(outcome && outcome->has_value()) << (outcome && !outcome->has_value() ? outcome->error().message : "");
    EXPECT_TRUE(spin_until([&] { return editor.text() == "Dictated on a busy desktop."; })) << editor.text();
    EXPECT_EQ(parts.dictation.report.get().note, c.note);
    ++restores;
    ASSERT_TRUE(spin_until([&] {
      return logs.count_containing("paste #" + std::to_string(restores) + ": restore") == 1;
    })) << logs.text();
    editor.read_clipboard();
    ASSERT_TRUE(spin_until([&] { return editor.read_result().has_value(); }));
    EXPECT_EQ(editor.read_result(), c.note ? "Dictated on a busy desktop." : "the user's earlier words");
  }
}

// The clipboard as another program reads it, type by type, as a program that pastes asks for each.
// The reader runs beside this thread's event loop, which serves the clipboard when it is ours.
std::map<std::string, QByteArray> clipboard_as_read(const std::filesystem::path& folder) {
  std::optional<testing::ChildProgram> reader;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    reader.emplace(FW_CLIPBOARD_APP, std::vector<std::string>{"read", folder.string()});
    finished = true;
  });
  const bool done = spin_until([&] { return finished.load(); }, 30s);
  worker.join();
  EXPECT_TRUE(done && reader->first_line() == "read") << "the reader did not read the clipboard";
  std::map<std::string, QByteArray> read;
  std::ifstream types(folder / "types");
  std::string type;
  for (int i = 0; std::getline(types, type); ++i) {
    std::ifstream data(folder / std::to_string(i), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(data)), {});
    read[type] = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }
  return read;
}

QImage decoded(const QByteArray& data) { return QImage::fromData(data).convertToFormat(QImage::Format_RGB32); }

// Another program's copy comes back whole after a take, as a program that pastes then reads it: a
// rich copy made by Qt (its text, its formatting, and a picture that Qt also lists as BITMAP and
// hands over empty) and a picture alone made by GTK (which lists icon types it hands over empty).
// The text, the formatting and the picture's PNG come back byte for byte, its other lossless
// types as the same picture, and the take tells of no loss.
TEST_F(X11PasteTest, AnotherProgramsRichCopyOrPictureComesBackWhole) {
  ASSERT_TRUE(server.running());
  ferrowhistle::testing::LogCapture logs;
  StandInProcess program;
  EditorWindow editor(server.display(), program.pid());
  X11PasteParts parts;
  ASSERT_TRUE(parts.opened());
  platform::UnavailableFocusedFieldReader fields;
  paste::PasteDesk desk = parts.desk(fields);
  test::TempFolder folder;
  const struct {
    const char* label;
    std::string owner;
    std::vector<std::string> arguments;
    std::vector<std::string> same_bytes;
  } cases[] = {
      {"text, formatting and a picture from a Qt program",
       FW_CLIPBOARD_APP,
       {"own"},
       {"text/plain", "text/html", "image/png"}},
      {"a picture alone from a GTK program", FW_GTK_PICTURE_OWNER, {}, {"image/png"}},
  };
  int pastes = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testing::ChildProgram owner(c.owner, c.arguments);
    ASSERT_EQ(owner.first_line(), "ready");
    const auto copied = clipboard_as_read(folder.path() / ("copied-" + std::to_string(pastes)));
    for (const std::string& type : c.same_bytes)
      ASSERT_TRUE(copied.contains(type) && !copied.at(type).isEmpty()) << type;
    const QImage picture = decoded(copied.at("image/png"));
    ASSERT_EQ(picture.size(), QSize(640, 480));

    paste::forget_last_dictation(parts.dictation);
    editor.clear();
    editor.activate();
    paste::set_previous_app(paste::frontmost_app(*parts.apps), parts.targets);
    const auto outcome = paste_while_spinning(desk, {"Photos of the roof attached.", true, false}, 60s);
    ASSERT_TRUE(outcome && outcome->has_value()) << (outcome && !outcome->has_value() ? outcome->error().message : "");
    EXPECT_TRUE(spin_until([&] { return editor.text() == "Photos of the roof attached."; })) << editor.text();
    EXPECT_EQ(parts.dictation.report.get().note, std::nullopt);
    ++pastes;
    ASSERT_TRUE(spin_until([&] {
      return logs.count_containing("paste #" + std::to_string(pastes) + ": restore ran ok=true") == 1;
    })) << logs.text();

    const auto back = clipboard_as_read(folder.path() / ("back-" + std::to_string(pastes)));
    for (const std::string& type : c.same_bytes) {
      ASSERT_TRUE(back.contains(type)) << type;
      EXPECT_EQ(back.at(type), copied.at(type)) << type;
    }
    for (const char* type : {"image/png", "image/bmp"}) {
      ASSERT_TRUE(back.contains(type)) << type;
      EXPECT_EQ(decoded(back.at(type)), picture) << type;
    }
  }
}

// The most this process has had in memory since the mark was last reset, in bytes.
std::uint64_t peak_memory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}
std::uint64_t memory_now() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Another program's copy with a type its owner never hands over, or a 1 GiB one it hands over in
// pieces: saving the clipboard costs at most the save's own wait and bound. The save ends by its
// deadline with the text kept and the type named as lost; the GUI thread, never held by the read,
// writes the take right after it; no more than the bound is taken of the huge type (nothing where
// its owner announces its size), and this process's memory grows by no more than that.
TEST_F(X11PasteTest, AnOwnerSilentOnATypeOrHandingOverAHugeOneCostsTheSaveItsWaitAndBound) {
  ASSERT_TRUE(server.running());
  test::TempFolder folder;
  constexpr std::uint64_t kGiB = 1024ULL * 1024 * 1024;
  constexpr std::uint64_t kPiece = 256 * 1024;  // the owner's
  constexpr auto kSaveWait = 2s;
  const struct {
    const char* label;
    const char* silent;  // read after the huge type, where that one is the case
    const char* huge;
    std::uint64_t announced;
    const char* lost;
    std::uint64_t most_sent;
  } cases[] = {
      {"a type never handed over", "text/html", "application/x-huge", kPiece, "text/html", kPiece},
      {"1 GiB announced as such", "application/x-silent", "image/png", kGiB, "image/png", 0},
      {"1 GiB announced as 1 byte", "application/x-silent", "image/png", 1, "image/png",
       platform::kClipboardSaveBound + 2 * kPiece},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto sent_file = folder.path() / ("sent-" + std::to_string(n++));
    testing::ChildProgram owner(FW_X11_CLIPBOARD_OWNER, {sent_file.string(), c.silent, c.huge, std::to_string(kGiB),
                                                         std::to_string(c.announced)});
    ASSERT_EQ(owner.first_line(), "ready");
    QtClipboard clipboard;
    std::optional<platform::ClipboardSnapshot> saved;
    bool written = false;
    std::chrono::steady_clock::duration took{};
    std::atomic<bool> finished{false};
    const std::uint64_t memory_before = memory_now();
    reset_peak_memory();
    std::thread paste([&] {
      const auto start = std::chrono::steady_clock::now();
      saved = clipboard.snapshot(kSaveWait);
      written = clipboard.write_text("Dictated over a stubborn copy.", true);
      took = std::chrono::steady_clock::now() - start;
      finished = true;
    });
    ASSERT_TRUE(spin_until([&] { return finished.load(); }, 60s));
    paste.join();
    const std::uint64_t peak = peak_memory();

    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->items.size(), 1u);
    EXPECT_EQ(saved->items.front(), (platform::ClipboardItem{{"text/plain", "Claim 4471, copied by the user"}}));
    EXPECT_NE(std::find(saved->not_kept.begin(), saved->not_kept.end(), c.lost), saved->not_kept.end());
    EXPECT_TRUE(written);
    // Against the save's deadline, with a margin for a busy machine: the read holds nothing past it.
    EXPECT_LT(took, kSaveWait + 2s);
    std::ifstream sent(sent_file);
    std::uint64_t sent_bytes = 0;
    sent >> sent_bytes;
    EXPECT_LE(sent_bytes, c.most_sent);
    EXPECT_LT(peak, memory_before + 2 * platform::kClipboardSaveBound + 64 * 1024 * 1024);
  }
}

// A paste key left down while the program waits for the processor is repeated by the X server into
// a second paste: the key goes down and up in one go, and the take arrives once.
TEST_F(X11PasteTest, APasteKeyHeldPastTheRepeatDelayPastesOneCopy) {
  ASSERT_TRUE(server.running());
  StandInProcess program;
  EditorWindow editor(server.display(), program.pid());
  X11PasteParts parts;
  ASSERT_TRUE(parts.opened());
  // Keys from a program that loses the processor after each call that sends keys, for as long as a
  // key it sent is still down, up to past the server's repeat delay: a key left down meanwhile repeats.
  class DescheduledKeys final : public platform::SyntheticKeys {
   public:
    DescheduledKeys(platform::SyntheticKeys& keys, const std::string& display)
        : keys_(keys), display_(XOpenDisplay(display.c_str())) {
      unsigned delay = 660;
      unsigned interval = 25;
      if (display_ != nullptr) XkbGetAutoRepeatRate(display_, XkbUseCoreKbd, &delay, &interval);
      past_repeat_ = std::chrono::milliseconds(delay + 4 * interval);
    }
    ~DescheduledKeys() override {
      if (display_ != nullptr) XCloseDisplay(display_);
    }
    bool post(const platform::KeyEvent& event) override { return stalled(keys_.post(event)); }
    bool press(platform::Key key, platform::KeyModifiers modifiers) override {
      return stalled(keys_.press(key, modifiers));
    }
    std::expected<void, std::string> type_unicode(std::string_view text) override { return keys_.type_unicode(text); }

   private:
    bool stalled(bool sent) {
      (void)spin_until([this] { return !key_held(); }, past_repeat_);
      return sent;
    }
    bool key_held() {
      if (display_ == nullptr) return false;
      char keys[32] = {};
      XQueryKeymap(display_, keys);
      for (const char byte : keys) {
        if (byte != 0) return true;
      }
      return false;
    }
    platform::SyntheticKeys& keys_;
    Display* display_;
    std::chrono::milliseconds past_repeat_{};
  } keys(*parts.keys, server.display());
  platform::UnavailableFocusedFieldReader fields;
  paste::PasteDesk desk = parts.desk(fields);
  paste::PasteDesk descheduled{.apps = desk.apps,
                               .clipboard = desk.clipboard,
                               .keys = keys,
                               .input_events = desk.input_events,
                               .fields = desk.fields,
                               .accessibility = desk.accessibility,
                               .shell = desk.shell,
                               .clock = desk.clock,
                               .targets = desk.targets,
                               .clipboard_state = desk.clipboard_state,
                               .dictation = desk.dictation,
                               .lock = desk.lock,
                               .main_window_position = desk.main_window_position};
  paste::set_previous_app(paste::frontmost_app(*parts.apps), parts.targets);
  const auto outcome = paste_while_spinning(descheduled, {"Once.", true, false}, 30s);
  ASSERT_TRUE(outcome && outcome->has_value()) << (outcome && !outcome->has_value() ? outcome->error().message : "");
  // The editor's own read of the clipboard is answered after every paste it asked for before.
  editor.read_clipboard();
  ASSERT_TRUE(spin_until([&] { return editor.read_result().has_value(); }));
  EXPECT_EQ(editor.text(), "Once.");
}

// A busy program reads the clipboard well after its Ctrl+V: each text of a voice command is in its
// field before the next is written, through Qt's clipboard and XTest keys, and the user's words
// come back only after the last one.
TEST_F(X11PasteTest, AVoiceCommandsTextsEachArriveInABusyProgram) {
  ASSERT_TRUE(server.running());
  ferrowhistle::testing::LogCapture logs;

  StandInProcess program;
  EditorWindow editor(server.display(), program.pid());
  editor.set_paste_delay(1500ms);
  X11PasteParts parts;
  ASSERT_TRUE(parts.opened());
  platform::UnavailableFocusedFieldReader fields;
  paste::PasteDesk desk = parts.desk(fields);
  const auto front = paste::frontmost_app(*parts.apps);
  ASSERT_TRUE(front);

  const voice_commands::VoiceCommandJob job{
      *front, {voice_commands::PlanText{"Roof checked. "}, voice_commands::PlanText{"Photos attached."}}, "sign off"};
  std::optional<voice_commands::VoiceCommandOutcome> outcome;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    outcome = voice_commands::finish_voice_command(desk, job);
    finished = true;
  });
  ASSERT_TRUE(spin_until([&] { return finished.load(); }, 20s));
  worker.join();
  ASSERT_TRUE(outcome && outcome->has_value()) << (outcome && !outcome->has_value() ? outcome->error() : "");
  EXPECT_TRUE((*outcome)->ran) << (*outcome)->message;
  EXPECT_TRUE(spin_until([&] { return editor.text() == "Roof checked. Photos attached."; })) << editor.text();

  ASSERT_TRUE(spin_until([&] { return logs.count_containing("restore ran ok=true") == 1; })) << logs.text();
  editor.read_clipboard();
  ASSERT_TRUE(spin_until([&] { return editor.read_result().has_value(); }));
  EXPECT_EQ(editor.read_result(), "the user's earlier words");
  EXPECT_EQ(editor.text(), "Roof checked. Photos attached.");
}

}  // namespace
}  // namespace ferrowhistle::shell
