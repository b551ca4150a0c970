// The import review of a 50,000-row word list as the page drives it: the preview (reading and
// parsing the file, the dictionary snapshot), one view of its first page, and the apply that
// stores every row into an empty dictionary.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <fstream>
#include <future>
#include <memory>
#include <string>

#include "commands/areas.h"
#include "commands/dispatcher.h"
#include "commands/families.h"
#include "core/task_runtime.h"
#include "platform/desktop.h"
#include "platform/desktop_facilities.h"
#include "services/app_state/app_state.h"
#include "services/storage/open_database.h"
#include "support/platform/memory_shell.h"
#include "support/temp_folder.h"

namespace ferrowhistle::commands {
namespace {

constexpr int kRows = 50'000;

// Drives the import commands through the dispatcher without a page. One instance serves both
// benchmarks, and only the database behind the state is swapped between runs.
class ImportReview {
 public:
  ImportReview() {
    spdlog::set_level(spdlog::level::warn);
    path_ = (folder_.path() / "terms.csv").string();
    // The stream is local, so the file is flushed and closed when the constructor returns, before
    // a preview can read it.
    std::ofstream out(path_);
    out << "Term,Alternatives,Category\n";
    // The number makes each term unique, as in "Policy term 7,polisy term 7,insurance". Apply
    // relies on this when it expects every row to be added.
    for (int i = 0; i < kRows; ++i) out << fmt::format("Policy term {0},polisy term {0},insurance\n", i);
    CommandRegistry registry;
    register_vocab_import_commands(registry);
    dispatcher_ = std::make_unique<Dispatcher>(CommandContext{*state_, areas_, runtime_}, std::move(registry));
  }

  // The dictionary is empty only if the run number is new, since the number names the file.
  // PreviewAndFirstView takes 0 and Apply counts up from 1.
  void open_empty_dictionary(int run) {
    auto db = storage::open_database(folder_.path() / fmt::format("run-{}.db", run));
    if (!db) std::abort();
    state_->db->set(std::move(*db));
  }

  // Turns the dispatcher's callback into a blocking call: get() waits until the answer arrives,
  // which also keeps the promise captured by reference alive. The callback must run exactly once;
  // a second set_value would throw, and no answer would block forever.
  nlohmann::json call(std::string name, nlohmann::json args) {
    std::promise<CommandAnswer> answered;
    auto future = answered.get_future();
    dispatcher_->dispatch(CommandCall{std::move(name), CallPayload(std::move(args)),
                                      [&answered](CommandAnswer a) { answered.set_value(std::move(a)); }});
    CommandAnswer answer = future.get();
    // A failed command ends the process, so its time is never reported as a result.
    if (!answer.ok) std::abort();
    return nlohmann::json::parse(answer.body);
  }

  // Returns the token that the view and apply calls pass back to name this preview.
  std::string preview() {
    return call("vocab_import_preview", {{"path", path_}, {"categories", {"general", "insurance"}}})["token"];
  }

 private:
  test::TempFolder folder_;
  std::string path_;
  // Members are built in the order declared and destroyed in reverse. areas_ takes references to
  // the state, desktop and runtime, so it must stay below them, and dispatcher_ stays last so that
  // it goes first.
  std::unique_ptr<AppState> state_ = AppState::create();
  platform::MemoryShell shell_;
  TaskRuntime runtime_{2, 2};
  platform::Desktop desktop_{shell_, {}};
  commands::Areas areas_{*state_, desktop_, runtime_};
  std::unique_ptr<Dispatcher> dispatcher_;
};

ImportReview& review() {
  static ImportReview instance;
  return instance;
}

void PreviewAndFirstView(benchmark::State& state) {
  // Also triggers the one-time setup in review(), which writes the 50,000 rows, before timing
  // starts.
  review().open_empty_dictionary(0);
  for (auto _ : state) {
    const std::string token = review().preview();
    benchmark::DoNotOptimize(
        review().call("vocab_import_view", {{"token", token}, {"offset", 0}, {"limit", 100}, {"set", nullptr}}));
  }
}
BENCHMARK(PreviewAndFirstView)->Unit(benchmark::kMillisecond)->Iterations(5);

void Apply(benchmark::State& state) {
  int run = 1;
  for (auto _ : state) {
    // Opening the database and making the preview are left out, so only the apply is timed. Each
    // iteration needs its own empty dictionary for the count below to hold.
    state.PauseTiming();
    review().open_empty_dictionary(run++);
    const std::string token = review().preview();
    state.ResumeTiming();
    const auto applied = review().call(
        "vocab_import_apply", {{"choice", {{"token", token}, {"category", "general"}, {"use_in_prompt", false}}}});
    // A run that stored fewer rows would look faster than it is, so a wrong count aborts.
    if (applied["added"] != kRows) std::abort();
  }
}
BENCHMARK(Apply)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace ferrowhistle::commands
