// The audit commands as the pages call them, through the dispatcher.
#include <gtest/gtest.h>

#include <future>

#include "commands/areas.h"
#include "commands/dispatcher.h"
#include "commands/families.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "services/app_state/app_state.h"
#include "services/audit/audit_writer.h"
#include "support/database_fixture.h"
#include "support/declared_answers.h"
#include "support/platform/memory_shell.h"

namespace ferrowhistle::commands {
namespace {

// Holds the audit commands over a real dispatcher and, once a test sets one, a database in a
// temporary folder. The state starts without a database so that the refusals can be checked first.
class AuditCommandsTest : public ::testing::Test {
 protected:
  // The dispatcher is made in the body because it needs the finished areas and a filled registry,
  // which it takes over.
  AuditCommandsTest() : state_(AppState::create()), runtime_(2, 2) {
    CommandRegistry registry;
    register_audit_commands(registry);
    dispatcher_ = std::make_unique<Dispatcher>(CommandContext{*state_, areas_, runtime_}, std::move(registry));
  }

  // Turns the dispatcher's callback into a blocking call. The promise is shared with the callback
  // so that it lives until the value is set, even if this function has already returned. The wait
  // has no time limit, so a command that never answers hangs the test.
  CommandAnswer call(std::string name, nlohmann::json args = nlohmann::json::object()) {
    auto answered = std::make_shared<std::promise<CommandAnswer>>();
    auto future = answered->get_future();
    EXPECT_TRUE(dispatcher_->dispatch(
        CommandCall{name, CallPayload(std::move(args)),
                    ferrowhistle::testing::checking_declared_answer(
                        name, [answered](CommandAnswer a) { answered->set_value(std::move(a)); })}));
    return future.get();
  }

  // The folder is declared first and so removed last, after the state holding the database; the
  // dispatcher is declared last and goes first.
  database::testing::TempFolder temp_;
  std::unique_ptr<AppState> state_;
  platform::MemoryShell shell_;
  TaskRuntime runtime_;
  platform::Desktop desktop_{shell_, {}};
  commands::Areas areas_{*state_, desktop_, runtime_};
  std::unique_ptr<Dispatcher> dispatcher_;
};

TEST_F(AuditCommandsTest, AnswersWithAndWithoutADatabase) {
  for (const char* name : {"get_audit_log", "get_audit_stats", "export_audit_log", "verify_audit_chain"}) {
    const CommandAnswer answer = call(name);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.body, "Database not initialized") << name;
  }

  state_->db->set(database::testing::open_fresh(temp_.path() / "ferrowhistle.db"));
  EXPECT_EQ(call("get_audit_log").body, "[]");
  EXPECT_EQ(call("verify_audit_chain").body, "true");

  audit::EditionState editions;
  // The word counts are 0, 2 and 4. With a limit of 2 the newest entries come first, so the first
  // one listed has 4.
  for (int i = 0; i < 3; ++i) {
    audit::append_audit_entry(editions, state_->db, "transcription_complete", "insurance", "microphone", 1.0 + i,
                              2 * i);
  }
  // Written past the audit writer, so the entries no longer match their chain. The listing still
  // answers with its fixed engine and model texts, not the stored values.
  database::testing::exec(**state_->db->lock(), "UPDATE audit_log SET engine = 'whisper', model_path = '/m.bin'");
  const auto listed = nlohmann::json::parse(call("get_audit_log", {{"limit", 2}}).body);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["word_count"], 4);
  EXPECT_EQ(listed[0]["engine"], "local-speech-engine");
  EXPECT_EQ(listed[0]["model_path"], "local-only");
  // A negative limit is accepted and gives all three entries.
  EXPECT_EQ(nlohmann::json::parse(call("get_audit_log", {{"limit", -1}}).body).size(), 3u);
  EXPECT_EQ(nlohmann::json::parse(call("export_audit_log").body).size(), 3u);
  EXPECT_EQ(call("verify_audit_chain").body, "false");  // the stored engine was changed
  EXPECT_EQ(nlohmann::json::parse(call("get_audit_stats").body)["chain_valid"], false);

  // A string, a fraction and a number too large for an integer are each refused as arguments. Only
  // the start of the message is compared.
  for (const char* limit : {"\"ten\"", "2.5", "1e20"}) {
    const CommandAnswer bad = call("get_audit_log", {{"limit", nlohmann::json::parse(limit)}});
    EXPECT_FALSE(bad.ok) << limit;
    EXPECT_EQ(bad.body.rfind("invalid args `limit` for command `get_audit_log`: ", 0), 0u) << bad.body;
  }

  // SQLite stores text that is no number even in an integer column, so the update works and the
  // failure appears when the row is read.
  database::testing::exec(**state_->db->lock(), "UPDATE audit_log SET word_count = 'x'");
  const CommandAnswer broken = call("export_audit_log");
  EXPECT_FALSE(broken.ok);
  EXPECT_EQ(broken.body.rfind("Query error: ", 0), 0u) << broken.body;
}

}  // namespace
}  // namespace ferrowhistle::commands
