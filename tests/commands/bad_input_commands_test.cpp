// Bad input as a page (or a damaged disk) hands it over, one table per command family: pipes and
// links to pipes where files belong, NUL in names, texts of megabytes, keys given twice, lists of a
// million, a huge picture and a recording cut short. Each call answers within a deadline with its
// own sentence, and the database is the same afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/families.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "platform/linux/document_reader/leptonica_picture_reader.h"
#include "platform/linux/document_reader/poppler_pdf_reader.h"
#include "support/audio_files.h"
#include "support/command_harness.h"
#include "support/database_fixture.h"
#include "support/picture_files.h"
#include "support/platform/memory_document_pictures.h"
#include "support/platform/memory_secret_store.h"
#include "support/sanitizer_slowdown.h"
#include "support/scoped_env.h"
#include "support/stub_speech_engine.h"

namespace ferrowhistle::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Long enough for any refusal on a loaded machine; a call that hangs would take forever.
constexpr auto kDeadline = std::chrono::seconds(20) * test::kSanitizerSlowdown;

// One call as the page sends it: the arguments' JSON text, and the answer expected.
struct BadCall {
  std::string what;
  std::string command;
  std::string arguments;
  std::string answer;
  bool ok = false;
  bool stores = false;  // the call keeps a record of its own (an import's audit entry, a set's state)
};

// A JSON text member holding text (escaped as the page would).
std::string member(std::string_view key, const json& value) { return json(key).dump() + ":" + value.dump(); }
std::string object(std::initializer_list<std::string> members) {
  std::string text = "{";
  for (const auto& m : members) text += (text.size() > 1 ? "," : "") + m;
  return text + "}";
}

// A WAV header promising a minute of 16 kHz mono sound, followed by a tenth of a second of it.
std::string wav_cut_short() {
  const auto le32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  const auto le16 = [](std::uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
  const std::uint32_t declared = 16000 * 2 * 60;
  std::string wav = "RIFF" + le32(36 + declared) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(1) + le32(16000) +
                    le32(32000) + le16(2) + le16(16) + "data" + le32(declared);
  for (int i = 0; i < 1600; ++i) wav += le16(static_cast<std::uint16_t>((i % 40) * 400));
  return wav;
}

// The scan's answer when nothing could be read; skipped is its JSON list.
std::string scan_answer(const std::string& skipped) {
  return nlohmann::ordered_json::parse(R"({"candidates":[],"files_read":0,"skipped":)" + skipped +
                                       R"(,"words":0,"capped":null,"cancelled":false,"ocr_pages":0})")
      .dump();
}

class BadInputTest : public ::testing::Test {
 protected:
  BadInputTest() {
    fs::create_directories(home());
    fs::create_directories(temp_.path() / "data");
    *harness_.state().engine->lock() = std::make_shared<testing::StubSpeechEngine>();
    harness_.state().db->set(
        std::shared_ptr<database::Database>(database::testing::open_fresh(temp_.path() / "db.sqlite")));
    ::mkfifo(file("pipe").c_str(), 0600);
    fs::create_symlink(file("pipe"), file("link"));
    for (const char* kind : {"wav", "zip", "pdf", "png", "txt", "csv", "fwpack"}) {
      ::mkfifo(file(std::string("pipe.") + kind).c_str(), 0600);
      fs::create_symlink(file(std::string("pipe.") + kind), file(std::string("link.") + kind));
    }
  }
  fs::path home() const { return temp_.path() / "home"; }
  std::string file(const std::string& name) const { return (home() / name).string(); }
  database::Database& db() { return **harness_.state().db->lock(); }

  // Calls with the page's argument text; a call that gives no answer in time ends the run, since
  // the pending call still refers to this test's state.
  commands::CommandAnswer call(const BadCall& row) {
    auto args = commands::read_call_arguments(row.command, row.arguments);
    if (!args) return {false, std::move(args.error())};
    auto answered = std::make_shared<std::promise<commands::CommandAnswer>>();
    auto future = answered->get_future();
    EXPECT_TRUE(harness_.dispatch(row.command, std::move(*args),
                                  [answered](commands::CommandAnswer a) { answered->set_value(std::move(a)); }));
    if (future.wait_for(kDeadline) != std::future_status::ready) {
      ADD_FAILURE() << row.what << ": " << row.command << " gave no answer";
      std::abort();
    }
    return future.get();
  }

  void expect_answers(const std::vector<BadCall>& rows) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.what);
      const std::string before = database::testing::dump_file(db());
      const auto answer = call(row);
      EXPECT_EQ(answer.ok, row.ok) << answer.body.substr(0, 300);
      EXPECT_EQ(answer.body.substr(0, 300), row.answer);
      if (!row.stores) {
        EXPECT_EQ(database::testing::dump_file(db()), before) << "something was stored";
      }
    }
  }

  database::testing::TempFolder temp_;
  test::ScopedEnv home_{"HOME", home().string()};
  test::ScopedEnv data_{"XDG_DATA_HOME", (temp_.path() / "data").string()};
  platform::MemorySecretStore secrets_;
  platform::MemoryTextRecognizer recognizer_;
  platform::PopplerPdfReader pdfs_{&recognizer_};
  platform::LeptonicaPictureReader pictures_{&recognizer_};
  testing::CommandHarness harness_{[](CommandRegistry& registry) {
                                     register_library_commands(registry);
                                     register_dictionary_commands(registry);
                                     register_expander_commands(registry);
                                     register_file_transcription_commands(registry);
                                     register_backup_commands(registry);
                                     register_pack_commands(registry);
                                     register_vocab_import_commands(registry);
                                     register_document_terms_commands(registry);
                                     register_voice_command_commands(registry);
                                   },
                                   {.pdfs = &pdfs_, .pictures = &pictures_, .secrets = &secrets_}};
};

const std::string kSevenMegabytes(7'000'000, 'x');
const std::string kWithNul = std::string("a\0b", 3);
const std::string kNotABackup =
    "This file is not a Ferrowhistle backup; choose a .qzb file made by Export data or by automatic backup.";

// Every command that opens a file the page names.
TEST_F(BadInputTest, FilesThatAreNotRegularFilesAreRefusedAtOnce) {
  std::vector<BadCall> rows;
  for (const std::string name : {"pipe", "link"}) {
    rows.push_back({name + " to transcribe", "transcribe_file",
                    object({member("filePath", file(name + ".wav")), member("autoSave", false)}),
                    "That is a folder or a device, not a file; choose a file.", false, true});
    rows.push_back(
        {name + " to restore", "restore_backup", object({member("backupPath", file(name + ".zip"))}), kNotABackup});
    rows.push_back({name + " to look into before a restore", "preview_backup",
                    object({member("backupPath", file(name + ".zip"))}), kNotABackup});
    rows.push_back({name + " to scan", "scan_documents", object({member("paths", json::array({file(name + ".pdf")}))}),
                    scan_answer(name == "link" ? R"([{"file":"link.pdf","reason":"Could not be opened"}])"
                                               : R"([{"file":"pipe.pdf","reason":"Is a pipe, not a file"}])"),
                    true});
    rows.push_back({name + " picture to scan", "scan_documents",
                    object({member("paths", json::array({file(name + ".png")}))}),
                    scan_answer(name == "link" ? R"([{"file":"link.png","reason":"Could not be opened as a picture"}])"
                                               : R"([{"file":"pipe.png","reason":"Is a pipe, not a file"}])"),
                    true});
    rows.push_back({name + " word list", "vocab_import_preview",
                    object({member("path", file(name + ".txt")), member("categories", json::array())}),
                    "That is a folder or a device, not a file; choose a file."});
    rows.push_back({name + " pack", "preview_pack", object({member("path", file(name + ".fwpack"))}),
                    "Choose a Ferrowhistle pack file (.fwpack)."});
  }
  for (const auto& [command, key] :
       std::vector<std::pair<std::string, std::string>>{{"transcribe_file", "filePath"},
                                                        {"restore_backup", "backupPath"},
                                                        {"preview_backup", "backupPath"},
                                                        {"preview_pack", "path"},
                                                        {"export_transcriptions", "exportPath"},
                                                        {"write_export_file", "path"}}) {
    rows.push_back(
        {"NUL in the path of " + command, command, object({member(key, file("a") + kWithNul)}),
         "invalid args `" + key + "` for command `" + command + "`: a text may not contain a NUL character"});
  }
  expect_answers(rows);
  EXPECT_FALSE(fs::exists(file("a")));
}

// Texts that are stored: too long, with NUL or other control characters, or given twice.
TEST_F(BadInputTest, StoredTextsAreCheckedBeforeAnythingIsWritten) {
  const auto term = [](const json& text, const json& alternatives = json::array()) {
    return object({member("term", text), member("alternatives", alternatives), member("category", "general"),
                   member("useInPrompt", true)});
  };
  json million = json::array();
  for (int i = 0; i < 1'000'000; ++i) million.push_back("a");
  // Written as text: a JSON tree that deep is copied and printed by recursion, which overflows the
  // test's own stack in a sanitizer build before the command is even called.
  const std::string deep = std::string(5'001, '[') + std::string(5'001, ']');
  std::vector<BadCall> rows = {
      {"7 MB term", "add_dictionary_term", term(kSevenMegabytes), "A term can be up to 200 characters."},
      {"term with NUL", "add_dictionary_term", term(kWithNul),
       "invalid args `term` for command `add_dictionary_term`: a text may not contain a NUL character"},
      {"term with a bell", "add_dictionary_term", term("ring\a"), "A term cannot contain control characters."},
      {"a million alternatives", "add_dictionary_term", term("Zorblax", million),
       "A term can have up to 100 alternatives."},
      {"a key given twice", "add_dictionary_term",
       R"({"term":"Zorblax","term":"Other","alternatives":[],"category":"general","useInPrompt":true})",
       "invalid args `term` for command `add_dictionary_term`: duplicate field `term`"},
      {"7 MB correction", "record_correction", object({member("original", kSevenMegabytes), member("corrected", "b")}),
       "A correction can be up to 200 characters."},
      {"7 MB edit", "learn_from_edit", object({member("original", "a"), member("edited", kSevenMegabytes)}),
       "A transcription can be up to 200000 characters."},
      {"7 MB password", "set_backup_password", object({member("password", kSevenMegabytes)}),
       "Use a backup password of at most 1024 characters."},
      {"password with NUL", "set_backup_password", object({member("password", kWithNul)}),
       "invalid args `password` for command `set_backup_password`: a text may not contain a NUL character"},
      {"settings 5,000 deep", "set_backup_settings", R"({"settings":)" + deep + "}",
       "invalid args `settings` for command `set_backup_settings`: lists and objects are nested too deeply"},
      {"a million paths", "scan_documents", object({member("paths", million)}),
       "Choose up to 1000 files or folders at once."},
      {"a 7 MB path", "scan_documents", object({member("paths", json::array({kSevenMegabytes}))}),
       "A chosen path is too long to open."},
      {"unknown set, 7 MB name", "set_vocab_set_active",
       object({member("name", kSevenMegabytes), member("active", true)}),
       "There is no vocabulary set called " + std::string(40, 'x') + "\u2026.", false, true},
  };
  expect_answers(rows);
  EXPECT_TRUE(secrets_.values().empty());

  // The same term twice (in any letter case) is one row.
  ASSERT_TRUE(call({"", "add_dictionary_term", term("Zorblax"), ""}).ok);
  expect_answers({
      {"the same term again", "add_dictionary_term", term("zorblax"), "That term is already in your dictionary."},
  });
}

// Text shortcuts: bounded texts, no control characters, and a trigger in use answered in words.
TEST_F(BadInputTest, ShortcutTextsAreCheckedBeforeAnythingIsWritten) {
  const auto shortcut = [](const json& trigger, const json& expansion, const json& spoken = "") {
    return object({member("trigger", trigger), member("expansion", expansion), member("category", "general"),
                   member("caseSensitive", true), member("spokenName", spoken)});
  };
  const auto listed = [](const json& element) { return object({member("snippets", json::array({element}))}); };
  const json fine = {{"trigger", "/ok"}, {"expansion", "OK"}, {"category", "general"}};
  json long_second =
      json::array({fine, {{"trigger", "/big"}, {"expansion", kSevenMegabytes}, {"category", "general"}}});
  expect_answers({
      {"7 MB trigger", "add_expander_snippet", shortcut(kSevenMegabytes, "x"),
       "A trigger can be up to 100 characters."},
      {"trigger with a bell", "add_expander_snippet", shortcut("/ring\a", "x"),
       "A trigger cannot contain control characters."},
      {"trigger with NUL", "add_expander_snippet", shortcut(kWithNul, "x"),
       "invalid args `trigger` for command `add_expander_snippet`: a text may not contain a NUL character"},
      {"7 MB expansion", "add_expander_snippet", shortcut("/big", kSevenMegabytes),
       "An expansion can be up to 20000 characters."},
      {"expansion with an escape", "add_expander_snippet", shortcut("/esc", "a\x1b[2Jb"),
       "An expansion cannot contain control characters."},
      {"7 MB spoken name", "add_expander_snippet", shortcut("/sp", "x", kSevenMegabytes),
       "A spoken name can be up to 100 characters."},
      {"7 MB category", "update_expander_snippet",
       object({member("id", "any"), member("trigger", "/c"), member("expansion", "x"),
               member("category", kSevenMegabytes), member("caseSensitive", true), member("enabled", true)}),
       "A category can be up to 60 characters."},
      {"a batch with a 7 MB expansion second", "batch_add_expander_snippets", object({member("snippets", long_second)}),
       "Entry 2: An expansion can be up to 20000 characters. Nothing was added."},
      {"an import with a 7 MB trigger", "import_expander_snippets",
       listed({{"trigger", kSevenMegabytes}, {"expansion", "x"}}),
       R"({"added":0,"duplicates":0,"invalid":1,"spoken_names_dropped":0})", true},
  });

  // Line breaks and tabs belong in an expansion.
  ASSERT_TRUE(call({"", "add_expander_snippet", shortcut("/sig", "Best regards,\n\tDana"), ""}).ok);
  const auto other = call({"", "add_expander_snippet", shortcut("/ty", "Thank you"), ""});
  ASSERT_TRUE(other.ok) << other.body;
  const std::string other_id = json::parse(other.body)["id"];
  expect_answers({
      {"the same trigger again", "add_expander_snippet", shortcut("/sig", "other"),
       "A shortcut with this trigger already exists."},
      {"another shortcut given the trigger", "update_expander_snippet",
       object({member("id", other_id), member("trigger", "/sig"), member("expansion", "x"),
               member("category", "general"), member("caseSensitive", true), member("enabled", true)}),
       "A shortcut with this trigger already exists."},
  });
}

// The library's answers name what is wrong in words, whatever the page asks.
TEST_F(BadInputTest, LibraryAnswersInWords) {
  json ids = json::array();
  for (int i = 0; i < 100'000; ++i) ids.push_back("no-such-id");
  const std::string here = fs::current_path().string();
  expect_answers({
      {"favourite of an unknown row", "toggle_favorite", object({member("id", "gone")}),
       "That transcription no longer exists."},
      {"a hundred thousand ids", "delete_multiple_transcriptions", object({member("ids", ids)}), "0", true},
      {"export over a key file", "export_transcriptions", object({member("exportPath", file(".ssh/authorized_keys"))}),
       "There is no such folder; choose another folder, then save again."},
      {"export to the temporary folder", "export_transcriptions", object({member("exportPath", "/tmp/all.json")}),
       "Save the export in your Downloads, Desktop or Documents folder."},
      {"export to a relative path", "export_transcriptions", object({member("exportPath", "all.json")}),
       "Choose a folder for the export."},
  });
  EXPECT_FALSE(fs::exists("all.json"));
  EXPECT_FALSE(fs::exists("/tmp/all.json"));
}

// A picture whose header promises 30000 × 30000 pixels, a recording cut short by a crash, and one
// whose header states far more than the file holds.
TEST_F(BadInputTest, HugePicturesAndRecordingsCutShort) {
  std::ofstream(file("huge.png"), std::ios::binary) << test::png_header_only(30000, 30000);
  std::ofstream(file("cut.wav"), std::ios::binary) << wav_cut_short();
  expect_answers({
      {"huge picture", "scan_documents", object({member("paths", json::array({file("huge.png")}))}),
       scan_answer(
           R"x([{"file":"huge.png","reason":"Is too large a picture to read (30000 \u00d7 30000 pixels; up to 50 million can be read)"}])x"),
       true},
  });

  // The sound that is there is read (the log says how much was missing); the import's own audit
  // entry is all it keeps when it is not saved.
  const auto cut = call({"cut-short WAV", "transcribe_file",
                         object({member("filePath", file("cut.wav")), member("autoSave", false)}), ""});
  ASSERT_TRUE(cut.ok) << cut.body;
  EXPECT_EQ(json::parse(cut.body)["audio_length_secs"], 0.1);
  EXPECT_EQ(database::testing::scalar(db(), "SELECT COUNT(*) FROM transcriptions"), 0);

  // A FLAC of half a second whose header states six days (36 GB as samples) is read for what it
  // holds.
  ASSERT_EQ(
      std::system(("sox -n -r 16000 -c 1 -b 16 " + file("days.flac") + " synth 0.5 sine 440 2>/dev/null").c_str()), 0);
  test::state_flac_length(file("days.flac"), 9'000'000'000);
  const auto days = call({"FLAC stating six days", "transcribe_file",
                          object({member("filePath", file("days.flac")), member("autoSave", false)}), ""});
  ASSERT_TRUE(days.ok) << days.body;
  EXPECT_EQ(json::parse(days.body)["audio_length_secs"], 0.5);
}

}  // namespace
}  // namespace ferrowhistle::commands
