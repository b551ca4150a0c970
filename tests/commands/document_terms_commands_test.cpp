// The document terms commands as the pages call them, through the dispatcher, on a real
// dictionary file and documents written here.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>
#include <string>

#include "commands/areas.h"
#include "commands/dispatcher.h"
#include "commands/families.h"
#include "core/task_runtime.h"
#include "dictionary_fixture.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "support/declared_answers.h"
#include "support/platform/memory_document_pictures.h"
#include "support/platform/memory_shell.h"

namespace ferrowhistle::commands {
namespace {

using nlohmann::json;

// Holds one dispatcher for the whole test, loaded with just the document terms family. The
// dispatcher is declared last so that it is destroyed first, before the areas and runtime its
// context was built from.
class DocumentTermsCommandsTest : public dictionary::testing::DatabaseTest {
 protected:
  DocumentTermsCommandsTest() : runtime_(2, 2) {
    CommandRegistry registry;
    register_document_terms_commands(registry);
    // Runs in the constructor body, when the areas and runtime already exist, and after the
    // registry has been filled, since the registry is moved away here.
    dispatcher_ = std::make_unique<Dispatcher>(CommandContext{*state_, areas_, runtime_}, std::move(registry));
  }

  CommandAnswer call(std::string name, json args) {
    auto answered = std::make_shared<std::promise<CommandAnswer>>();
    auto future = answered->get_future();
    // The name is copied into the call rather than moved, because the wrapper around the reply
    // needs it as well.
    EXPECT_TRUE(dispatcher_->dispatch(
        CommandCall{name, CallPayload(std::move(args)),
                    ferrowhistle::testing::checking_declared_answer(
                        name, [answered](CommandAnswer a) { answered->set_value(std::move(a)); })}));
    return future.get();
  }
  json ok(std::string name, json args) {
    const CommandAnswer answer = call(name, std::move(args));
    EXPECT_TRUE(answer.ok) << name << ": " << answer.body;
    // A failed answer carries plain text that need not parse as JSON, so null is returned instead.
    // The caller's comparison then fails normally rather than on a parse exception.
    return answer.ok ? json::parse(answer.body) : json();
  }
  std::string failed(std::string name, json args) {
    const CommandAnswer answer = call(name, std::move(args));
    EXPECT_FALSE(answer.ok) << name << ": " << answer.body;
    return answer.body;
  }
  // Counts over every event the shell has kept since the test began, so callers compare running
  // totals, not the events of the last call.
  std::size_t sets_changed_events() {
    std::size_t count = 0;
    for (const auto& event : shell_.events()) count += event.name == "vocab-sets-changed" ? 1 : 0;
    return count;
  }

  platform::MemoryShell shell_;
  TaskRuntime runtime_;
  platform::MemoryPdfReader pdfs_;
  platform::MemoryPictureReader pictures_;
  platform::MemoryTextRecognizer recognizer_;
  // The desktop is given the addresses of the readers, so they have to be declared above it and
  // outlive it.
  platform::Desktop desktop_{shell_, {.pdfs = &pdfs_, .pictures = &pictures_}};
  commands::Areas areas_{*state_, desktop_, runtime_};
  std::unique_ptr<Dispatcher> dispatcher_;
};

// The running number makes every term different, Zorblax0 to Zorblax399 for a count of 400, so
// none can merge with another and the added total equals the count.
json many_terms(std::size_t count) {
  json terms = json::array();
  for (std::size_t i = 0; i < count; ++i) terms.push_back({{"term", "Zorblax" + std::to_string(i)}, {"kind", "word"}});
  return terms;
}

TEST_F(DocumentTermsCommandsTest, FourHundredTermsAreAddedAndFourHundredOneChangeNothing) {
  EXPECT_EQ(failed("add_document_terms", {{"set", "Claims"}, {"terms", many_terms(401)}}), "Too many terms at once.");
  // The limit is checked before anything is written: 401 terms are refused whole, without storing
  // the first 400 or leaving an empty set behind.
  EXPECT_EQ(number("SELECT COUNT(*) FROM vocab_sets"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary"), 0);

  EXPECT_EQ(ok("add_document_terms", {{"set", "Claims"}, {"terms", many_terms(400)}}),
            json::parse(R"({"added":400,"merged":0,"unchanged":0,"invalid":0})"));
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary WHERE vocab_set = 'Claims'"), 400);
  // A set that comes into being through added terms starts out active.
  EXPECT_EQ(number("SELECT active FROM vocab_sets WHERE name = 'Claims'"), 1);
}

TEST_F(DocumentTermsCommandsTest, TermsGoIntoTheStoredSpellingOfASetFoundWithoutCase) {
  ok("add_document_terms", {{"set", "Claims"}, {"terms", json::array({{{"term", "Zorblax"}}})}});
  // The name is trimmed and matched without case, so this finds the existing Claims set; the new
  // term is filed under that stored spelling, not the one sent here.
  ok("add_document_terms", {{"set", "  CLAIMS "}, {"terms", json::array({{{"term", "Quillmark"}}})}});
  EXPECT_EQ(number("SELECT COUNT(*) FROM vocab_sets"), 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary WHERE term = 'Quillmark' AND vocab_set = 'Claims'"), 1);
}

TEST_F(DocumentTermsCommandsTest, PickedTermsAreCleanedAndFiledByKind) {
  // Seven terms go in and four are kept. The blank one, the one of 121 letters and the one with a
  // control character are dropped, and the expected answer counts them nowhere, not even under
  // invalid.
  const json terms = json::array({{{"term", "  Smith \t v.\nJones "}, {"kind", "case"}},
                                  {{"term", "Mary Jones"}, {"kind", "name"}},
                                  {{"term", "NASA"}, {"kind", "acronym"}},
                                  {{"term", "quillmark"}},
                                  {{"term", "   "}},
                                  {{"term", std::string(121, 'a')}},
                                  {{"term", "bad\x01term"}}});
  EXPECT_EQ(ok("add_document_terms", {{"set", " Auto "}, {"terms", terms}}),
            json::parse(R"({"added":4,"merged":0,"unchanged":0,"invalid":0})"));
  // Runs of spaces, tabs and line breaks inside a term become one space and the ends are trimmed.
  // The kind case is filed under names, as is the kind name.
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary WHERE term = 'Smith v. Jones' AND category = 'names' "
                   "AND vocab_set = 'Auto' AND use_in_prompt = 1"),
            1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary WHERE term = 'Mary Jones' AND category = 'names'"), 1);
  // An acronym and a term sent with no kind both fall into the general category.
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary WHERE term IN ('NASA', 'quillmark') AND category = 'general'"), 2);
  // One event covers the whole call, however many terms it added.
  EXPECT_EQ(sets_changed_events(), 1u);

  // Nothing new still tells the windows.
  EXPECT_EQ(ok("add_document_terms", {{"set", "Auto"}, {"terms", json::array({{{"term", "NASA"}}})}}),
            json::parse(R"({"added":0,"merged":0,"unchanged":1,"invalid":0})"));
  EXPECT_EQ(sets_changed_events(), 2u);
}

TEST_F(DocumentTermsCommandsTest, BadSetNamesAndArgumentsAreRefusedFirst) {
  // This call is wrong in two ways, a blank name and 401 terms. The name error must win, which
  // fixes the order of the checks.
  EXPECT_EQ(failed("add_document_terms", {{"set", "   "}, {"terms", many_terms(401)}}), "Give the set a name.");
  // Only a fragment is searched for, so the wording around the missing field may change without
  // breaking the test.
  EXPECT_NE(failed("add_document_terms", {{"set", "Claims"}, {"terms", json::array({{{"kind", "word"}}})}})
                .find("missing field `term`"),
            std::string::npos);
  EXPECT_EQ(number("SELECT COUNT(*) FROM vocab_sets"), 0);
}

TEST_F(DocumentTermsCommandsTest, ScanMarksTermsTheDictionaryHolds) {
  // Zorblax is added without naming a set and should be always on. Quillmark is held twice, in two
  // sets and two spellings, to show that a scan gathers both.
  add("t1", "Zorblax");
  add("t2", "Quillmark", "[]", "general", "Claims");
  add("t3", "quillmark", "[]", "names", "Auto");
  const auto file = temp_.path() / "notes.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // scan reads it.
  std::ofstream(file) << "The zorblax filing went to Quillmark twice. Quillmark agreed.\n";
  const json result = ok("scan_documents", {{"paths", json::array({file.string()})}});
  EXPECT_EQ(result["files_read"], 1);
  std::map<std::string, json> by_term;
  for (const auto& candidate : result["candidates"]) by_term[candidate["term"]] = candidate;
  // Candidates keep the document's spelling, so the key is zorblax although the dictionary holds
  // Zorblax. The assertion comes before the lookup because operator[] would insert a null entry
  // for a missing key.
  ASSERT_TRUE(by_term.contains("zorblax"));
  EXPECT_EQ(by_term["zorblax"]["always_on"], true);
  ASSERT_TRUE(by_term.contains("Quillmark"));
  // Array comparison is sensitive to order, so Claims must come before Auto. The entry in Auto is
  // spelled quillmark, so the match ignores case.
  EXPECT_EQ(by_term["Quillmark"]["in_sets"], json::array({"Claims", "Auto"}));
  EXPECT_EQ(by_term["Quillmark"]["always_on"], false);
  EXPECT_EQ(failed("scan_documents", {{"paths", json::array()}}), "Choose files or a folder.");
}

}  // namespace
}  // namespace ferrowhistle::commands
