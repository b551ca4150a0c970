/*
 * Turns the asynchronous dispatcher into blocking calls over the state that the database fixture
 * opens, with an in-memory shell standing behind the desktop. A test builds a payload with
 * term_args or batch_entry, sends it through ok, ok_text or failed, which check the outcome and
 * hand back the body, then reads the tables with column or text to compare what was answered with
 * what was stored. All calls in one test share the same database, shell and dispatcher.
 */
#pragma once
// The dictionary and learning commands as the pages call them, through the real dispatcher, on a
// real file.
#include <gtest/gtest.h>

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

using nlohmann::json;

class DictionaryCommandsTest : public dictionary::testing::DatabaseTest {
 protected:
  DictionaryCommandsTest() : runtime_(2, 2) {
    CommandRegistry registry;
    register_dictionary_commands(registry);
    register_library_commands(registry);
    // The registry is moved away here, so commands must be registered before this line.
    dispatcher_ = std::make_unique<Dispatcher>(CommandContext{*state_, areas_, runtime_}, std::move(registry));
  }

  // The shared pointer lets the callback be copied although a promise cannot be. A command has to
  // answer exactly once: get() waits with no time limit, and a second set_value would throw.
  CommandAnswer call(std::string name, json args = json::object()) {
    auto answered = std::make_shared<std::promise<CommandAnswer>>();
    auto future = answered->get_future();
    EXPECT_TRUE(dispatcher_->dispatch(
        CommandCall{name, CallPayload(std::move(args)),
                    ferrowhistle::testing::checking_declared_answer(
                        name, [answered](CommandAnswer a) { answered->set_value(std::move(a)); })}));
    return future.get();
  }
  // Gives the raw body for tests that check key order. On failure it returns "null", so that ok
  // can still parse it and the test reports the real error.
  std::string ok_text(std::string name, json args = json::object()) {
    const CommandAnswer answer = call(name, std::move(args));
    EXPECT_TRUE(answer.ok) << name << ": " << answer.body;
    return answer.ok ? answer.body : "null";
  }
  json ok(std::string name, json args = json::object()) { return json::parse(ok_text(name, std::move(args))); }
  std::string failed(std::string name, json args = json::object()) {
    const CommandAnswer answer = call(name, std::move(args));
    EXPECT_FALSE(answer.ok) << name << ": " << answer.body;
    return answer.body;
  }

  // A null vocab_set leaves the key out, which differs from sending a blank one: an update then
  // keeps the row's set instead of clearing it.
  static json term_args(std::string term, json alternatives = json::array(), json vocab_set = nullptr) {
    json args = {{"term", std::move(term)},
                 {"alternatives", std::move(alternatives)},
                 {"category", "general"},
                 {"useInPrompt", true}};
    if (!vocab_set.is_null()) args["vocabSet"] = std::move(vocab_set);
    return args;
  }
  static json batch_entry(std::string term, std::string category, json alternatives = json::array(),
                          bool use_in_prompt = true) {
    return {{"term", std::move(term)},
            {"alternatives", std::move(alternatives)},
            {"category", std::move(category)},
            {"use_in_prompt", use_in_prompt}};
  }

  std::vector<std::string> column(const std::string& sql) { return database::testing::texts(db(), sql); }
  std::string text(const std::string& sql) {
    const auto values = column(sql);
    return values.empty() ? "<none>" : values.front();
  }
  // Any write whose term is "boom" fails inside SQLite, as a full disk or a broken file would.
  void fail_writes_of_boom() {
    exec(
        "CREATE TRIGGER boom_insert BEFORE INSERT ON dictionary WHEN new.term = 'boom' "
        "BEGIN SELECT RAISE(ABORT, 'boom refused'); END;");
  }

  // Declaration order matters: desktop_ is built on shell_, and areas_ on desktop_ and runtime_.
  // dispatcher_ comes last, so it is destroyed first.
  platform::MemoryShell shell_;
  TaskRuntime runtime_;
  platform::Desktop desktop_{shell_, {}};
  commands::Areas areas_{*state_, desktop_, runtime_};
  std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace ferrowhistle::commands
