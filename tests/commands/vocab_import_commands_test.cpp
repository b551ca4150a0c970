// The word-list import review and the document scan commands as the pages call them, through the
// dispatcher, on a real dictionary file and word-list files written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "commands/areas.h"
#include "commands/dispatcher.h"
#include "commands/families.h"
#include "core/task_runtime.h"
#include "dictionary_fixture.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "support/database_fixture.h"
#include "support/declared_answers.h"
#include "support/platform/memory_shell.h"

namespace ferrowhistle::commands {
namespace {

using nlohmann::json;

// These tests drive the import review through its whole life: a preview reads a file and hands out
// a token, views page through the rows under that token, and an apply writes the chosen rows to
// the dictionary. A token stops working after a successful apply, a cancel or a newer successful
// preview, while a failed call leaves it usable. Since one review slot serves the whole process,
// the fixture cancels before and after each test. Results are checked in the answers, in the
// database rows and in the events the shell received.
class VocabImportCommandsTest : public dictionary::testing::DatabaseTest {
 protected:
  // Only the import family is registered, and that family also supplies the document scan commands
  // used at the end.
  VocabImportCommandsTest() : runtime_(2, 2) {
    CommandRegistry registry;
    register_vocab_import_commands(registry);
    dispatcher_ = std::make_unique<Dispatcher>(CommandContext{*state_, areas_, runtime_}, std::move(registry));
  }
  void SetUp() override {
    DatabaseTest::SetUp();
    call("vocab_import_cancel");  // the review slot is the process's own
  }
  // Also runs when a test stops early at a failed ASSERT, so its review can't leak into the next
  // test. The answer is not checked.
  void TearDown() override { call("vocab_import_cancel"); }

  // Waits for the callback's answer, which may come from a runtime thread. The name is copied into
  // the call because the answer checker needs it as well.
  CommandAnswer call(std::string name, json args = json::object()) {
    auto answered = std::make_shared<std::promise<CommandAnswer>>();
    auto future = answered->get_future();
    EXPECT_TRUE(dispatcher_->dispatch(
        CommandCall{name, CallPayload(std::move(args)),
                    ferrowhistle::testing::checking_declared_answer(
                        name, [answered](CommandAnswer a) { answered->set_value(std::move(a)); })}));
    return future.get();
  }
  // An error body is plain text, not JSON, and parsing it would throw. A failed command therefore
  // yields a null value after the failure has been recorded.
  json ok(std::string name, json args = json::object()) {
    const CommandAnswer answer = call(name, std::move(args));
    EXPECT_TRUE(answer.ok) << name << ": " << answer.body;
    return answer.ok ? json::parse(answer.body) : json();
  }
  std::string failed(std::string name, json args = json::object()) {
    const CommandAnswer answer = call(name, std::move(args));
    EXPECT_FALSE(answer.ok) << name << ": " << answer.body;
    return answer.body;
  }

  // The temporary stream closes at the end of its statement, so the content is on disk before the
  // path is returned. Binary mode keeps the line endings exactly as written.
  std::string write_file(const std::string& name, const std::string& content) {
    const auto path = temp_.path() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  // The category list includes an unknown name and one in the wrong case on purpose: a preview has
  // to succeed in spite of them.
  json preview(const std::string& path) {
    return ok("vocab_import_preview", {{"path", path}, {"categories", {"general", "healthcare", "bogus", "Legal"}}});
  }
  // Keys in extra are added to the defaults or replace them, so a test names only the filter it
  // cares about.
  json view(const std::string& token, json extra = json::object()) {
    json args = {{"token", token}, {"offset", 0}, {"limit", 50}};
    args.update(extra);
    return ok("vocab_import_view", args);
  }
  // Gives one line per row as term|category|set|alternatives, sorted by term. A row without a set
  // shows two bars in a row, and alternatives appear as their stored JSON text.
  std::vector<std::string> stored() {
    return database::testing::texts(
        db(),
        "SELECT term || '|' || category || '|' || vocab_set || '|' || alternatives FROM dictionary ORDER BY term");
  }

  platform::MemoryShell shell_;
  TaskRuntime runtime_;
  platform::Desktop desktop_{shell_, {}};
  commands::Areas areas_{*state_, desktop_, runtime_};
  std::unique_ptr<Dispatcher> dispatcher_;
};

TEST_F(VocabImportCommandsTest, PreviewViewApplyStoresTheChosenRowsAndEndsTheReview) {
  // The stored term has no alternatives and its set is switched off. Both facts show up in the
  // apply result below.
  add("d1", "Deductible", "[]", "insurance", "Claims");
  add_set("Claims", false);
  const std::string path = write_file("terms.csv",
                                      "Term,Alternatives\n"
                                      "Deductible,deduct a bull\n"
                                      "Subrogation,sub row gation\n"
                                      "Copay,co pay\n"
                                      "Adjuster,a juster\n");
  const json previewed = preview(path);
  EXPECT_EQ(previewed["file_name"], "terms.csv");
  EXPECT_EQ(previewed["format"], "csv");
  EXPECT_EQ(previewed["format_label"], "Spreadsheet (CSV)");
  // The header line is not counted, which leaves four of the five lines.
  EXPECT_EQ(previewed["rows"], 4);
  EXPECT_EQ(previewed["keeps_file_settings"], false);
  EXPECT_EQ(previewed["context_limit"], 60);
  EXPECT_EQ(previewed["alternatives_limit"], 20);
  const std::string token = previewed["token"];
  EXPECT_TRUE(token.starts_with("import-")) << token;

  // The set is found regardless of case. Deductible is already in it, so one row is existing and
  // the other three are new.
  const json in_claims = view(token, {{"set", "claims"}});
  EXPECT_EQ(in_claims["counts"], (json{{"new", 3}, {"existing", 1}, {"duplicate", 0}, {"deleted", 0}}));
  // The filters combine and the search ignores case. The id is the row's position in the file
  // counted from 0, not its place in the filtered page: Deductible is 0 and Subrogation is 1.
  const json page = view(token, {{"set", "claims"}, {"status", "new"}, {"search", "SUB"}});
  ASSERT_EQ(page["rows"].size(), 1u);
  EXPECT_EQ(page["rows"][0]["term"], "Subrogation");
  EXPECT_EQ(page["rows"][0]["id"], 1);

  // Row 3 is Adjuster, left out by its id. The set name is trimmed and matched to Claims, so no
  // second set is created.
  const json applied = ok("vocab_import_apply", {{"choice",
                                                  {{"token", token},
                                                   {"category", "insurance"},
                                                   {"set", " claims "},
                                                   {"use_in_prompt", true},
                                                   {"excluded", {3}}}}});
  // The four rows add up as 2 added (Subrogation and Copay), 1 already there and 1 unticked.
  EXPECT_EQ(applied, (json{{"added", 2},
                           {"merged", 0},
                           {"already", 1},
                           {"duplicates", 0},
                           {"deleted_skipped", 0},
                           {"restored", 0},
                           {"unticked", 1},
                           {"invalid", 0},
                           {"sets_created", json::array()},
                           {"prompt_terms", 0}}));  // the Claims set is switched off
  // Deductible keeps its empty alternatives although the file offered one: a row that is already
  // stored is not extended from a plain word list.
  EXPECT_EQ(stored(),
            (std::vector<std::string>{R"(Copay|insurance|Claims|["co pay"])", "Deductible|insurance|Claims|[]",
                                      R"(Subrogation|insurance|Claims|["sub row gation"])"}));
  const auto events = shell_.events();
  // One apply announces the change once, not once per row.
  EXPECT_EQ(std::ranges::count_if(events, [](const auto& event) { return event.name == "vocab-sets-changed"; }), 1);

  EXPECT_EQ(failed("vocab_import_view", {{"token", token}, {"offset", 0}, {"limit", 5}}),
            "This review has ended. Choose the file again.");
  EXPECT_EQ(
      failed("vocab_import_apply", {{"choice", {{"token", token}, {"category", "general"}, {"use_in_prompt", true}}}}),
      "This review has ended. Choose the file again.");
}

TEST_F(VocabImportCommandsTest, AFailedApplyLeavesTheReviewOpen) {
  const std::string token = preview(write_file("list.txt", "Adjuster\nCopay\n"))["token"];
  const json base = {{"token", token}, {"category", "Legal"}, {"use_in_prompt", false}};
  // Category ids are matched with their case, so Legal is refused where legal is accepted further
  // down.
  EXPECT_EQ(failed("vocab_import_apply", {{"choice", base}}), "Choose a category.");
  json bad_set = base;
  bad_set["category"] = "legal";
  // 61 characters is one more than the limit.
  bad_set["set"] = std::string(61, 'x');
  EXPECT_EQ(failed("vocab_import_apply", {{"choice", bad_set}}), "Set names can be up to 60 characters.");
  // Leaving out use_in_prompt is refused while the arguments are read. Only part of the message is
  // compared.
  EXPECT_NE(failed("vocab_import_apply", {{"choice", {{"token", token}, {"category", "legal"}}}})
                .find("missing field `use_in_prompt`"),
            std::string::npos);
  // None of the three refusals wrote a row. The apply below then succeeds with the same token,
  // which shows that the review stayed open.
  EXPECT_EQ(stored(), std::vector<std::string>{});

  // The same choice as an array of fields in order; a new set is created switched on.
  const json applied =
      ok("vocab_import_apply", {{"choice", {token, "legal", "Court Words", false, false, json::array(), nullptr}}});
  EXPECT_EQ(applied["added"], 2);
  EXPECT_EQ(applied["sets_created"], (json{"Court Words"}));
  EXPECT_EQ(number("SELECT active FROM vocab_sets WHERE name = 'Court Words'"), 1);
  // Both terms of the file carry the choice's false for use_in_prompt.
  EXPECT_EQ(number("SELECT COUNT(*) FROM dictionary WHERE use_in_prompt = 0"), 2);
}

TEST_F(VocabImportCommandsTest, TheOwnExportMergesIntoRowsOfTheSameCategoryAndSet) {
  add("h1", "Myocardial infarction", R"(["MI"])", "healthcare");
  // The first entry differs from the stored row in case, names its category medical, and pads one
  // alternative with spaces. It still has to be recognised as the same healthcare term.
  const std::string path =
      write_file("export.json",
                 R"([{"term":"myocardial infarction","alternatives":[" mi ","my cardial"],"category":"medical"},
          {"term":"Troponin","alternatives":["trope onin"],"category":"healthcare","vocab_set":"Cardio"},
          {"term":"Stent","category":"healthcare"}])");
  const json previewed = preview(path);
  EXPECT_EQ(previewed["keeps_file_settings"], true);
  const std::string token = previewed["token"];
  // The chosen set plays no part for the own export.
  EXPECT_EQ(view(token, {{"set", "Other"}})["counts"],
            (json{{"new", 2}, {"existing", 1}, {"duplicate", 0}, {"deleted", 0}}));

  // The category and set chosen here are ignored, because entries of the own export keep the ones
  // in the file.
  const json applied =
      ok("vocab_import_apply",
         {{"choice", {{"token", token}, {"category", "general"}, {"set", "Other"}, {"use_in_prompt", true}}}});
  EXPECT_EQ(applied["added"], 2);
  // Trimmed and compared without case, mi equals the stored MI, so only my cardial is new. One
  // added alternative is enough to count the row as merged instead of already there.
  EXPECT_EQ(applied["merged"], 1);
  EXPECT_EQ(applied["already"], 0);
  EXPECT_EQ(applied["sets_created"], json::array());
  // The merged row keeps its stored spelling and the order of its alternatives, with the new one
  // at the end. Stent had none in the file and gets an empty list.
  EXPECT_EQ(stored(),
            (std::vector<std::string>{R"(Myocardial infarction|healthcare||["MI","my cardial"])",
                                      "Stent|healthcare||[]", R"(Troponin|healthcare|Cardio|["trope onin"])"}));
  // The set named by the file exists and is switched on after the import, though sets_created does
  // not list it.
  EXPECT_EQ(number("SELECT active FROM vocab_sets WHERE name = 'Cardio'"), 1);
}

TEST_F(VocabImportCommandsTest, PreviewFailuresLeaveTheOpenReviewAlone) {
  const std::string token = preview(write_file("first.txt", "Adjuster\n"))["token"];
  EXPECT_FALSE(
      failed("vocab_import_preview", {{"path", (temp_.path() / "missing.txt").string()}, {"categories", json::array()}})
          .empty());
  // The failed preview has not replaced the open review: the first token still finds its one row.
  EXPECT_EQ(view(token)["matching"], 1);

  // A successful preview does take over the slot, and the earlier token ends at once.
  const std::string second = preview(write_file("second.txt", "Copay\n"))["token"];
  EXPECT_NE(second, token);
  EXPECT_EQ(failed("vocab_import_view", {{"token", token}, {"offset", 0}, {"limit", 5}}),
            "This review has ended. Choose the file again.");
  EXPECT_EQ(ok("vocab_import_cancel"), json());
  EXPECT_EQ(failed("vocab_import_view", {{"token", second}, {"offset", 0}, {"limit", 5}}),
            "This review has ended. Choose the file again.");

  // Drops the database connection while the file itself is readable, so the missing database is
  // what the preview reports.
  state_->db->lock()->reset();
  EXPECT_EQ(
      failed("vocab_import_preview", {{"path", write_file("third.txt", "Copay\n")}, {"categories", json::array()}}),
      "Database not initialized");
}

TEST_F(VocabImportCommandsTest, DocumentScanTypesAndCancel) {
  // Arrays compare element by element, so the order of the file types is checked as well.
  EXPECT_EQ(ok("document_scan_types"),
            (json{"txt", "md", "markdown", "docx", "pdf", "png", "jpg", "jpeg", "heic", "heif", "tif", "tiff"}));
  // Cancelling is accepted when no scan is running and answers null.
  EXPECT_EQ(ok("cancel_document_scan"), json());
}

}  // namespace
}  // namespace ferrowhistle::commands
