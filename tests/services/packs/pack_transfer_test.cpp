// Import, removal and export on a real database file, with the in-memory shell for the notices.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "services/global_expander/global_expander.h"
#include "services/packs/pack_store.h"
#include "services/packs/pack_transfer.h"
#include "support/database_fixture.h"
#include "support/hostile_paths.h"
#include "support/platform/memory_shell.h"
#include "util/file_sentences.h"

namespace ferrowhistle::packs {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact on each platform. A file that cannot be opened gives an empty
// string, so callers compare the content with something non-empty.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, so the file is flushed and closed before the next statement reads it.
// An existing file is replaced.
void write_file(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Two terms in one set, one shortcut and one command; the counts expected in the tests below come
// from these.
constexpr std::string_view kPack =
    R"({"format":"ferrowhistle-pack","version":1,"id":"team-1","name":"Team","edition":"legal",)"
    R"("created_at":"c","sets":[{"name":"Shared","terms":[{"term":"alpha","alternatives":["alfa"]},{"term":"beta"}]}],)"
    R"("shortcuts":[{"trigger":"/t","expansion":"Team text"}],"commands":[{}]})";

class PackTransferTest : public ::testing::Test {
 protected:
  // The body may use temp_ and pack_path_ because all members are initialised before it runs. Each
  // test starts with the pack file on disk and nothing imported.
  PackTransferTest() : state_(AppState::create()) {
    state_->db->set(database::testing::open_fresh(temp_.path() / "ferrowhistle.db"));
    write_file(pack_path_, kPack);
  }

  // The handle from lock() is a temporary that lasts until the query is done, so it is not held
  // when a later call needs the database.
  std::int64_t count(const std::string& sql) { return database::testing::scalar(**state_->db->lock(), sql); }
  void exec(const std::string& sql) { database::testing::exec(**state_->db->lock(), sql); }
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (const auto& event : shell_.events()) names.push_back(event.name);
    return names;
  }

  // Goes the way a user does: preview first, then import with the hash that the preview returned.
  // On failure it records the error and returns an empty JSON value, so reading the result does
  // not touch a missing one.
  nlohmann::ordered_json import(const fs::path& path, bool switch_on = true) {
    auto preview = preview_pack(state_->db, path);
    EXPECT_TRUE(preview) << preview.error();
    auto imported = import_pack(state_->db, state_->engine, shell_, expander_, path,
                                (*preview)["hash"].get<std::string>(), switch_on);
    EXPECT_TRUE(imported) << imported.error();
    return imported.value_or(nlohmann::ordered_json());
  }

  database::testing::TempFolder temp_;
  std::unique_ptr<AppState> state_;
  platform::MemoryShell shell_;
  global_expander::GlobalExpander expander_;
  // Built from temp_, so it must be declared after it.
  fs::path pack_path_ = temp_.path() / "team.fwpack";
};

TEST_F(PackTransferTest, PreviewDescribesWhatAnImportAdds) {
  const auto preview = preview_pack(state_->db, pack_path_);
  ASSERT_TRUE(preview) << preview.error();
  // The hash is what import_pack later compares with the file, so the preview has to hand it out
  // in full.
  EXPECT_EQ((*preview)["hash"].get<std::string>().size(), 64u);
  EXPECT_EQ((*preview)["id"], "team-1");
  EXPECT_TRUE((*preview)["previous"].is_null());
  EXPECT_EQ((*preview)["terms_added"], 2);
  EXPECT_EQ((*preview)["sets"][0]["sample"], nlohmann::ordered_json({"alpha", "beta"}));
  EXPECT_EQ((*preview)["shortcuts"][0]["expansion_start"], "Team text");
  EXPECT_EQ((*preview)["commands_skipped"], 1);
  // A preview only reads: the dictionary is still empty although two terms were announced.
  EXPECT_EQ(count("SELECT COUNT(*) FROM dictionary"), 0);
}

TEST_F(PackTransferTest, ImportTwiceReplacesTheFirstCopy) {
  // With switch_on false the set is created but left inactive, which the query on active confirms.
  const auto first = import(pack_path_, false);
  EXPECT_EQ(first["terms_added"], 2);
  EXPECT_EQ(first["shortcuts_added"], 1);
  EXPECT_EQ(first["replaced"], false);
  EXPECT_EQ(count("SELECT active FROM vocab_sets WHERE name = 'Shared'"), 0);
  // All terms of one import share a single time, and it equals the pack's imported_at, so the join
  // finds both rows.
  EXPECT_EQ(count("SELECT COUNT(DISTINCT created_at) FROM dictionary"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dictionary d JOIN vocab_packs p ON d.created_at = p.imported_at"), 2);

  // The pack's own earlier rows must not count as local vocabulary. Otherwise both terms would
  // clash with themselves and the set would have to take another name than "Shared".
  const auto second = import(pack_path_);
  EXPECT_EQ(second["replaced"], true);
  EXPECT_EQ(second["clash_total"], 0);
  EXPECT_EQ(second["sets"], nlohmann::ordered_json({"Shared"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM dictionary WHERE pack_id = 'team-1'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vocab_packs"), 1);
  EXPECT_EQ(count("SELECT active FROM vocab_sets WHERE name = 'Shared'"), 1);
}

TEST_F(PackTransferTest, ReimportThatWouldAddNothingKeepsTheEarlierCopy) {
  import(pack_path_);
  // The preview is taken while the import would still succeed; the file stays the same, so the
  // hash remains valid and only the database changes afterwards.
  const auto preview = preview_pack(state_->db, pack_path_);
  // The user's own terms and shortcut now take every item of the pack.
  exec(
      "UPDATE dictionary SET pack_id = '' WHERE pack_id = 'team-1';"
      "UPDATE expander_snippets SET pack_id = '' WHERE pack_id = 'team-1';");
  // Gives the earlier copy one row that the pack file does not contain, so the test can see
  // whether the refused import removed anything.
  exec("INSERT INTO dictionary (id, term, created_at, pack_id) VALUES ('p', 'kept', 'now', 'team-1')");
  // Read after the setup statements, so any change they make to the version is not blamed on the
  // import.
  const auto version = count("SELECT version FROM dictionary_version");
  const auto refused = import_pack(state_->db, state_->engine, shell_, expander_, pack_path_,
                                   (*preview)["hash"].get<std::string>(), true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "This pack would add nothing now, so your earlier import of it was kept. Remove it first to take it away.");
  // Replacing the copy must be undone as a whole: its row, the pack entry and the version all stay
  // as they were.
  EXPECT_EQ(count("SELECT COUNT(*) FROM dictionary WHERE pack_id = 'team-1'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vocab_packs"), 1);
  EXPECT_EQ(count("SELECT version FROM dictionary_version"), version);
}

TEST_F(PackTransferTest, ChangedFileOrHashIsRefused) {
  const auto preview = preview_pack(state_->db, pack_path_);
  const std::string hash = (*preview)["hash"];
  std::string upper = hash;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // One trailing space leaves the pack valid and its content equal, yet the hash covers the bytes,
  // so the import is refused.
  write_file(pack_path_, std::string(kPack) + " ");
  const std::string changed = "The pack file changed since the preview. Open it again.";
  EXPECT_EQ(import_pack(state_->db, state_->engine, shell_, expander_, pack_path_, hash, true).error(), changed);
  write_file(pack_path_, kPack);
  // The file is restored here, so only the case of the hash differs: it is compared exactly as
  // text.
  EXPECT_EQ(import_pack(state_->db, state_->engine, shell_, expander_, pack_path_, upper, true).error(), changed);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dictionary"), 0);
  // A refused import sends no notices, since nothing changed for listeners to reload.
  EXPECT_TRUE(shell_.events().empty());
}

TEST_F(PackTransferTest, OpeningRefusesWhatIsNotAPackFile) {
  fs::create_directory(temp_.path() / "folder.fwpack");
  // A name made up of the extension alone counts as a file name without an extension, so it is
  // refused although the content is a valid pack.
  write_file(temp_.path() / ".fwpack", kPack);
  // One byte over 2 MB and not JSON at all; the expected sentence shows that size is checked
  // before content.
  write_file(temp_.path() / "big.fwpack", std::string(2'097'153, ' '));
  write_file(temp_.path() / "LIST.JSON", kPack);
  fs::create_symlink(pack_path_, temp_.path() / "link.fwpack");
  EXPECT_EQ(open_pack_file(temp_.path() / "folder.fwpack").error(), "Choose a Ferrowhistle pack file (.fwpack).");
  EXPECT_EQ(open_pack_file(temp_.path() / ".fwpack").error(), "Choose a Ferrowhistle pack file (.fwpack).");
  // This file does not exist, yet the answer is about its type: the extension is checked before
  // the disk is.
  EXPECT_EQ(open_pack_file(temp_.path() / "team.txt").error(), "Choose a Ferrowhistle pack file (.fwpack).");
  EXPECT_EQ(open_pack_file(temp_.path() / "missing.fwpack").error(), file_sentences::kFileMissing);
  EXPECT_EQ(open_pack_file(test::path_too_long(temp_.path(), "team.fwpack")).error(), file_sentences::kPathTooLong);
  EXPECT_EQ(open_pack_file(test::link_loop(temp_.path(), "loop.fwpack")).error(), file_sentences::kLinkLoop);
  EXPECT_EQ(open_pack_file(temp_.path() / "big.fwpack").error(), "This pack is too large. Packs can be up to 2 MB.");
  // The extension check ignores case and also takes .json. Opening follows a symbolic link,
  // whereas an export refuses to write to one.
  EXPECT_TRUE(open_pack_file(temp_.path() / "LIST.JSON"));
  EXPECT_TRUE(open_pack_file(temp_.path() / "link.fwpack"));
}

TEST_F(PackTransferTest, RemovalKeepsSetsOthersUseAndNotifiesInOrder) {
  import(pack_path_);
  // The user's own term now uses the pack's set, so removal must leave the set. That is why the
  // counts are two terms, one shortcut and no sets.
  exec("INSERT INTO dictionary (id, term, created_at, vocab_set) VALUES ('mine', 'gamma', 'now', 'Shared')");
  // Drops the notices of the import, so the list below holds only those of the removal.
  shell_.clear_records();
  const auto version = count("SELECT version FROM dictionary_version");
  const auto removed = remove_pack(state_->db, state_->engine, shell_, expander_, "team-1");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, (RemovalCounts{2, 1, 0}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM vocab_sets WHERE name = 'Shared'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM dictionary"), 1);
  EXPECT_GT(count("SELECT version FROM dictionary_version"), version);
  // The vectors are compared in order, so swapping the two notices would fail the test.
  EXPECT_EQ(event_names(), (std::vector<std::string>{"vocab-sets-changed", "packs-changed"}));

  shell_.clear_records();
  // The pack is gone after the first removal, so a second one is an error rather than a silent
  // success, and it sends no notice.
  EXPECT_EQ(remove_pack(state_->db, state_->engine, shell_, expander_, "team-1").error(),
            "That pack is not imported on this device.");
  EXPECT_TRUE(shell_.events().empty());
}

TEST_F(PackTransferTest, RemovalOfAShortcutOnlyPackStillAdvancesTheVersion) {
  write_file(pack_path_, R"({"format":"ferrowhistle-pack","version":1,"id":"s","name":"S",)"
                         R"("shortcuts":[{"trigger":"/x","expansion":"X"}]})");
  import(pack_path_);
  const auto version = count("SELECT version FROM dictionary_version");
  EXPECT_EQ(*remove_pack(state_->db, state_->engine, shell_, expander_, "s"), (RemovalCounts{0, 1, 0}));
  // The version goes up by exactly one even though no dictionary row was removed.
  EXPECT_EQ(count("SELECT version FROM dictionary_version"), version + 1);
  const auto listed = list_packs(state_->db);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
}

class PackExportTest : public PackTransferTest {
 protected:
  // The base constructor has already opened the database, so exec works here. One term is in a set
  // and two are in none; the shortcuts are inserted with b before a to make the output order
  // visible.
  PackExportTest() {
    fs::create_directories(documents_ / "sub");
    exec(
        "INSERT INTO dictionary (id, term, category, created_at, vocab_set) VALUES "
        "('1', 'zeta', 'Medical', 'now', 'Cardiology'), ('2', 'eta', 'x', 'now', ''),"
        "('legal-0123456789abcdef', 'tort', 'legal', 'now', '');"
        "INSERT INTO expander_snippets (id, trigger, expansion, created_at) VALUES "
        "('b', '/b', 'B', 'now'), ('a', '/a', 'A', 'now');");
  }

  // Only documents_ is allowed as a destination, so a path directly in the temporary folder is
  // outside it.
  std::expected<ExportCounts, std::string> run(ExportRequest request) {
    const std::vector<fs::path> allowed{documents_};
    return export_pack(state_->db, request, allowed);
  }

  fs::path documents_ = temp_.path() / "Documents";
};

TEST_F(PackExportTest, WritesTheSelectionAndReadsBack) {
  const fs::path target = documents_ / "sub" / "Team.FWPACK";
  // The unknown set "none", the unknown id "zz" and the repeated "a" are skipped without an error,
  // which leaves one set and two shortcuts.
  const auto counts = run({target, " cardiology ", {"Cardiology", "none"}, true, {"b", "a", "a", "zz"}});
  ASSERT_TRUE(counts) << counts.error();
  EXPECT_EQ(counts->sets, 1u);
  // These are zeta from the set and eta, which has no set; tort has none either but is not
  // exported.
  EXPECT_EQ(counts->terms, 2u);
  EXPECT_EQ(counts->shortcuts, 2u);
  const auto pack = parse_pack(read_file(target));
  ASSERT_TRUE(pack) << pack.error();
  EXPECT_EQ(pack->edition, "insurance");  // the build's edition, not the audit writer's default
  EXPECT_EQ(pack->sets[0].name, "Cardiology");
  EXPECT_EQ(pack->sets[0].terms[0], (PackTerm{"zeta", {}, "healthcare", true}));
  // eta is read back inside Cardiology, although it has no set in the database. The pack's trimmed
  // name differs from that set's name only in case.
  EXPECT_EQ(pack->sets[0].terms[1].term, "eta");
  // "/a" comes first although the request and the inserted rows both list b first.
  EXPECT_EQ(pack->shortcuts[0].trigger, "/a");
}

// Each request fails for a different reason, and the old content must survive them all, so checks
// have to finish before the target is opened for writing.
TEST_F(PackExportTest, RefusalsLeaveAnExistingFileWhole) {
  const fs::path target = documents_ / "team.fwpack";
  write_file(target, "old");
  // The link points at the file under test, so writing through it would also destroy the old
  // content.
  fs::create_symlink(target, documents_ / "link.fwpack");
  const std::pair<ExportRequest, std::string> cases[] = {
      {{documents_ / "team.json", "P", {}, true, {}}, "Packs are saved as a .fwpack file."},
      {{documents_ / ".fwpack", "P", {}, true, {}}, "Packs are saved as a .fwpack file."},
      {{temp_.path() / "team.fwpack", "P", {}, true, {}},
       "Save the export in your Downloads, Desktop or Documents folder."},
      {{documents_ / "link.fwpack", "P", {}, true, {}}, "Choose a different file name for the export."},
      {{target, " ", {}, true, {}}, "Give the pack a name."},
      {{target, "P", {"none"}, false, {}}, "Choose at least one set with terms, or a shortcut."},
  };
  for (const auto& [request, message] : cases) EXPECT_EQ(run(request).error(), message) << request.path;
  EXPECT_EQ(read_file(target), "old");
  // A valid request does replace the file, which shows that the refusals, and not a target that
  // cannot be written, kept it whole.
  EXPECT_TRUE(run({target, "P", {}, false, {"a"}}));
  EXPECT_NE(read_file(target), "old");
}

}  // namespace
}  // namespace ferrowhistle::packs
