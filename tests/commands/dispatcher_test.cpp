#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "commands/areas.h"
#include "commands/argument_reads.h"
#include "commands/registry.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "services/app_state/app_state.h"
#include "services/cleanup/cleanup_settings.h"
#include "services/engine_init/engine_lifecycle.h"
#include "services/paste/paste_state.h"
#include "support/platform/memory_shell.h"

using namespace ferrowhistle;
using namespace ferrowhistle::commands;

namespace {

// Member order matters here: areas_ is built from the state, desktop and runtime, and desktop_
// from the shell, so each must be declared after what it uses. Destruction runs in reverse, which
// takes areas_ down first.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() : state_(AppState::create()), runtime_(2, 2) {}

  // Dispatches a call and waits for its one answer; nullopt when the name was not handled.
  std::optional<CommandAnswer> call(Dispatcher& dispatcher, std::string name, CallPayload args) {
    // The promise is shared because a task may answer on another thread, where set_value can still
    // be finishing when get() wakes this one. Shared ownership keeps the promise alive until both
    // sides are done.
    auto answered = std::make_shared<std::promise<CommandAnswer>>();
    auto future = answered->get_future();
    const bool handled = dispatcher.dispatch(CommandCall{
        std::move(name), std::move(args), [answered](CommandAnswer a) { answered->set_value(std::move(a)); }});
    // Leave before waiting: the local pointer still holds the promise, so get() would block for
    // good on a name that nobody answers.
    if (!handled) return std::nullopt;
    return future.get();
  }
  // Builds a new dispatcher with the full registry on each use. Settings changed by one call are
  // still there for the next, because they live in the fixture's state and areas.
  std::optional<CommandAnswer> call(std::string name, nlohmann::json args) {
    Dispatcher dispatcher(context(), build_command_registry());
    return call(dispatcher, std::move(name), CallPayload(std::move(args)));
  }
  CommandContext context() { return CommandContext{*state_, areas_, runtime_}; }

  std::unique_ptr<AppState> state_;
  platform::MemoryShell shell_;
  TaskRuntime runtime_;
  platform::Desktop desktop_{shell_, {}};
  commands::Areas areas_{*state_, desktop_, runtime_};
};

TEST(CommandRegistryTest, DeclaresEveryCommandOnceWithTheInlineCount) {
  const CommandRegistry registry = build_command_registry();
  // The set folds equal names together while registry.size() counts declarations, so a name
  // declared twice would make the two totals differ. Adding or removing a command means changing
  // these numbers, and the inline count too if it is an inline one.
  std::set<std::string_view> names;
  std::size_t inline_count = 0;
  for (const auto& declaration : registry.declarations()) {
    names.insert(declaration.name);
    inline_count += declaration.mode == CommandMode::Inline;
  }
  EXPECT_EQ(names.size(), 156u);
  EXPECT_EQ(registry.size(), 156u);
  EXPECT_EQ(inline_count, 25u);
}

TEST(CommandRegistryTest, FindsNamesByteForByte) {
  const CommandRegistry registry = build_command_registry();
  EXPECT_NE(registry.find("list_packs"), nullptr);
  EXPECT_NE(registry.find("add_spelled_words_to_dictionary"), nullptr);
  // Each miss is a near match: a capital first letter, a trailing space, one letter short and one
  // letter too many. Lookup must not trim, fold case or accept a prefix.
  EXPECT_EQ(registry.find("Get_dictionary"), nullptr);
  EXPECT_EQ(registry.find("get_dictionary "), nullptr);
  EXPECT_EQ(registry.find("list_pack"), nullptr);
  EXPECT_EQ(registry.find("add_spelled_words_to_dictionaryx"), nullptr);
}

// Stand-ins for real commands, declared as the families declare theirs.
constexpr auto kListPacksStandIn = command("list_packs", CommandMode::Task, types::json);
constexpr auto kVerifyAuditChainStandIn =
    command("verify_audit_chain", CommandMode::Inline, types::integer, optional<std::int32_t>("limit"));

// A stand-in whose body reads one of its two arguments; the other would be sent and dropped.
constexpr auto kHalfReadStandIn =
    command("half_read_stand_in", CommandMode::Task, types::null, optional<bool>("read"), optional<bool>("dropped"));
// Nothing here calls this body, yet the check below reports only the other argument. What counts
// is that the read appears in compiled code, not that it runs.
[[maybe_unused]] CommandResult half_read_stand_in(CommandContext&, const Args<kHalfReadStandIn>& args) {
  return json_answer(nlohmann::json(args.get<"read">().value_or(false)));
}

TEST(CommandRegistryTest, EveryDeclaredArgumentIsReadByABody) {
  const CommandDescription stand_in[] = {describe(kHalfReadStandIn)};
  EXPECT_EQ(unread_arguments(stand_in), std::vector<std::string>{"half_read_stand_in: argument dropped is never read"});
  EXPECT_EQ(unread_arguments(build_command_registry().declarations()), std::vector<std::string>{});
}

TEST_F(DispatcherTest, ArgumentErrorsUseThePageTexts) {
  const struct {
    CallPayload args;
    std::string expected;
  } cases[] = {
      {nlohmann::json::object(), "command set_idle_unload_enabled missing required key enabled"},
      {nlohmann::json{{"enabled", "yes"}},
       "invalid args `enabled` for command `set_idle_unload_enabled`: type must be boolean, but is string"},
      {std::vector<std::uint8_t>{1, 2},
       "command set_idle_unload_enabled expected a value for key enabled but the IPC call used a bytes payload"},
  };
  Dispatcher dispatcher(context(), build_command_registry());
  for (const auto& c : cases) {
    const auto answer = call(dispatcher, "set_idle_unload_enabled", c.args);
    // A bad argument still counts as handled, since the name was found. The error travels as an
    // ordinary answer with ok set to false.
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->body, c.expected);
  }
}

TEST_F(DispatcherTest, InlineCommandAnswersBeforeDispatchReturns) {
  Dispatcher dispatcher(context(), build_command_registry());
  std::optional<CommandAnswer> answer;
  // This calls dispatch directly because the call() helper waits on a future and would hide a late
  // answer. The reply writes to a plain local, which is read as soon as dispatch returns.
  ASSERT_TRUE(dispatcher.dispatch(
      {"set_idle_unload_enabled", nlohmann::json{{"enabled", true}}, [&](CommandAnswer a) { answer = std::move(a); }}));
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->ok);
  EXPECT_EQ(answer->body, "null");
  // The command takes enabled but the stored flag means disabled, so sending true must leave the
  // flag false.
  EXPECT_FALSE(areas_.engine_life().idle_unload_disabled.load());
  EXPECT_GT(areas_.engine_life().last_activity.load(), 0u);
}

// The switches the pages mirror start on and land in the objects of their areas.
TEST_F(DispatcherTest, SwitchCommandsReachTheirAreas) {
  const struct {
    const char* command;
    std::atomic<bool>& value;
  } cases[] = {
      {"set_auto_paste_enabled", areas_.paste().auto_paste_enabled},
      {"set_legal_citations_enabled", areas_.cleanup().legal_citations},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_TRUE(c.value.load());
    // False goes first because the switches start on; sending true first would pass even if the
    // command did nothing.
    for (const bool enabled : {false, true}) {
      const auto answer = call(c.command, nlohmann::json{{"enabled", enabled}});
      ASSERT_TRUE(answer.has_value());
      EXPECT_EQ(answer->body, "null");
      EXPECT_EQ(c.value.load(), enabled);
    }
  }
}

TEST_F(DispatcherTest, TaskCommandRunsOffTheCallingThread) {
  CommandRegistry registry;
  std::thread::id body_thread;
  registry.add<kListPacksStandIn>([&](CommandContext&, const Args<kListPacksStandIn>&) -> CommandResult {
    // This plain variable needs no lock: the body writes it before it answers, and the test reads
    // it only after the future has delivered that answer.
    body_thread = std::this_thread::get_id();
    return json_answer(nlohmann::json::array());
  });
  Dispatcher dispatcher(context(), std::move(registry));
  const auto answer = call(dispatcher, "list_packs", nlohmann::json::object());
  ASSERT_TRUE(answer.has_value());
  // The body check also shows that the body ran. A default thread id differs from the current
  // thread, so the comparison below would pass on its own if the body were skipped.
  EXPECT_EQ(answer->body, "[]");
  EXPECT_NE(body_thread, std::this_thread::get_id());
}

TEST_F(DispatcherTest, UnknownNamesAreNotHandled) {
  EXPECT_FALSE(call("no_such_command_here", nlohmann::json::object()).has_value());
  EXPECT_FALSE(call("Set_idle_unload_enabled", nlohmann::json::object()).has_value());
}

TEST_F(DispatcherTest, BodyFailureTextReachesThePageUnchanged) {
  const auto answer = call("set_windows_engine_force_cpu", nlohmann::json{{"forceCpu", true}});
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->body, "The processor setting is only available on Windows");
  const auto status = call("get_windows_engine_status", nlohmann::json::object());
  // Compared as raw text, so field order and number spelling such as 0.0 are part of the
  // expectation. Force_cpu is still false, which shows that the refused request left nothing
  // behind.
  EXPECT_EQ(status->body,
            R"({"supported":false,"ready":false,"uses_gpu":false,"gpu_name":null,"model":"","force_cpu":false,)"
            R"("turbo_eligible":false,"upgrade_target":"","upgrade_state":"idle","upgrade_progress":0.0,)"
            R"("upgrade_downloaded_bytes":0,"upgrade_total_bytes":null,"upgrade_error":null,"reason":"",)"
            R"("gpu_too_slow":false,"engine_line":""})");
}

}  // namespace

#include "support/platform/memory_desktop_services.h"

namespace {

// Adds a second desktop that has an accessibility facility, and areas built on it. Those areas
// last for the whole test, so the memory of an earlier call survives even though check() makes a
// new dispatcher each time.
class StartupAccessibilityTest : public DispatcherTest {
 protected:
  std::string check(bool onboarding_complete) {
    Dispatcher dispatcher(CommandContext{*state_, areas_with_permission_, runtime_}, build_command_registry());
    return call(dispatcher, "check_startup_accessibility", nlohmann::json{{"onboardingComplete", onboarding_complete}})
        ->body;
  }
  platform::MemoryAccessibility accessibility_;
  platform::Desktop desktop_with_permission_{shell_, {.accessibility = &accessibility_}};
  commands::Areas areas_with_permission_{*state_, desktop_with_permission_, runtime_};
};

TEST_F(StartupAccessibilityTest, PromptOnlyOnAFirstCallAfterOnboarding) {
  accessibility_.trusted = false;
  // The call before onboarding uses up the first-call chance, so the later call reports the
  // missing permission without asking for it.
  EXPECT_EQ(check(false), "false");
  EXPECT_EQ(check(true), "false");
  EXPECT_EQ(accessibility_.access_asks, 0) << "the first call was before onboarding";
}

TEST_F(StartupAccessibilityTest, FirstCallAfterOnboardingPromptsOnce) {
  accessibility_.trusted = false;
  EXPECT_EQ(check(true), "false");
  EXPECT_EQ(check(true), "false");
  EXPECT_EQ(accessibility_.access_asks, 1);
  // Granting permission after two refused calls must change the answer, so the result is read anew
  // each time and only the prompt is limited to once.
  accessibility_.trusted = true;
  EXPECT_EQ(check(true), "true");
}

}  // namespace

namespace {

TEST_F(DispatcherTest, DeferredInlineBodyAnswersOnceFromTheBlockingPool) {
  CommandRegistry registry;
  registry.add_deferred<kVerifyAuditChainStandIn>(
      [](CommandContext& context, const Args<kVerifyAuditChainStandIn>& args, Reply reply) {
        const auto limit = args.get<"limit">().value_or(1);
        // Reply and limit are captured by copy because this work can run after the body has
        // returned, when its args reference may no longer be valid.
        context.runtime.spawn_blocking([reply, limit] {
          reply(json_answer(nlohmann::json(limit)));
          // If this second reply got through, set_value on the already filled promise in call()
          // would throw.
          reply(std::unexpected(std::string("a second answer is ignored")));
        });
      });
  Dispatcher dispatcher(context(), std::move(registry));
  const auto answer = call(dispatcher, "verify_audit_chain", nlohmann::json{{"limit", 3}});
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->ok);
  // The sent limit of 3 comes back, not the fallback of 1, so the argument really reached the
  // body.
  EXPECT_EQ(answer->body, "3");
  const auto bad = call(dispatcher, "verify_audit_chain", nlohmann::json{{"limit", "x"}});
  EXPECT_FALSE(bad->ok) << "an argument error answers before any work is handed off";
}

}  // namespace
