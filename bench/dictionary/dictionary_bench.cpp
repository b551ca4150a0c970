// The dictionary page on a dictionary of 75,000 terms: listing every term (read, JSON answer) and
// editing one term, both as the page calls them, through the dispatcher; and the read of every row
// alone, which is what an edit would cost if it looked its term up by reading the whole table.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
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
#include "services/database/database.h"
#include "services/database/list_queries.h"
#include "services/storage/open_database.h"
#include "support/platform/memory_shell.h"
#include "support/temp_folder.h"

namespace ferrowhistle::commands {
namespace {

constexpr int kTerms = 75'000;

// The number is padded to twelve digits, so 42 ends in 000000000042. The update benchmark builds
// the same ids again to name the rows it edits, so both must keep using this function.
std::string term_id(int i) { return fmt::format("00000000-0000-4000-8000-{:012}", i); }

void insert_terms(database::Database& db) {
  if (!db.execute("BEGIN")) std::abort();
  auto insert = db.prepare(
      "INSERT INTO dictionary (id, term, alternatives, category, use_in_prompt, specialty, created_at, "
      "user_modified, vocab_set) VALUES (?1, ?2, ?3, ?4, ?5, 'general', '2024-01-01T00:00:00.123+00:00', 0, ?6)");
  if (!insert) std::abort();
  // 7919 shares no factor with 75,000, so every row gets a different term number, and the terms
  // are not in the order of the ids: row 1 gets 07919 and row 10 gets 04190. The largest product,
  // about 594 million, still fits an int.
  for (int i = 0; i < kTerms; ++i) {
    insert->reset();
    (void)insert->bind_text(1, term_id(i));
    (void)insert->bind_text(2, fmt::format("Policyholder term {:05} subrogation", (i * 7919) % kTerms));
    (void)insert->bind_text(3, fmt::format(R"(["policy holder {0}","polisy holder {0}"])", i));
    (void)insert->bind_text(4, i % 5 == 0 ? "insurance" : "general");
    (void)insert->bind_int64(5, i % 3 == 0);
    (void)insert->bind_text(6, i % 10 == 0 ? "Claims" : "");
    if (!insert->run()) std::abort();
  }
  // The set that every tenth term names, stored as active and within the same transaction as the
  // terms.
  if (!db.execute(
          "INSERT INTO vocab_sets (name, active, created_at) VALUES ('Claims', 1, '2024-01-01T00:00:00+00:00')"))
    std::abort();
  if (!db.execute("COMMIT")) std::abort();
}

class LargeDictionary : public benchmark::Fixture {
 public:
  // The library calls this before each run of each benchmark. A dispatcher that already exists
  // means the dictionary is built, so the 75,000 rows are inserted only once.
  void SetUp(const benchmark::State&) override {
    if (dispatcher_) return;
    spdlog::set_level(spdlog::level::warn);
    folder_ = std::make_unique<test::TempFolder>();
    auto db = storage::open_database(folder_->path() / "ferrowhistle.db");
    if (!db) std::abort();
    insert_terms(**db);
    state_ = AppState::create();
    areas_ = std::make_unique<commands::Areas>(*state_, desktop_, runtime_);
    // The filled database moves into the application state. From here on it is reached through the
    // state's lock, by the commands and by ReadEveryTerm alike.
    state_->db->set(std::move(*db));
    CommandRegistry registry;
    register_dictionary_commands(registry);
    // Made last, because SetUp takes its presence as the sign that everything before it is ready.
    dispatcher_ = std::make_unique<Dispatcher>(CommandContext{*state_, *areas_, runtime_}, std::move(registry));
  }

  // Turns the dispatcher's callback into a plain call that waits for its answer. The callback
  // refers to the local promise, so this function must not return before the answer has arrived.
  static CommandAnswer call(std::string name, nlohmann::json args) {
    std::promise<CommandAnswer> answered;
    auto future = answered.get_future();
    dispatcher_->dispatch(CommandCall{std::move(name), CallPayload(std::move(args)),
                                      [&answered](CommandAnswer a) { answered.set_value(std::move(a)); }});
    CommandAnswer answer = future.get();
    // A refused command could answer faster than a real one and spoil the figure, so it ends the
    // run.
    if (!answer.ok) std::abort();
    return answer;
  }

  // Built once and kept until the process ends; both benchmarks share the file.
  static inline std::unique_ptr<test::TempFolder> folder_;
  static inline std::unique_ptr<AppState> state_;
  static inline std::unique_ptr<commands::Areas> areas_;
  static inline platform::MemoryShell shell_;
  static inline platform::Desktop desktop_{shell_, {}};
  static inline TaskRuntime runtime_{2, 2};
  // Static members are destroyed in reverse order, so the dispatcher goes before the runtime,
  // areas and state it was given, and the folder with the file goes last.
  static inline std::unique_ptr<Dispatcher> dispatcher_;
};

BENCHMARK_DEFINE_F(LargeDictionary, GetDictionary)(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    CommandAnswer answer = call("get_dictionary", nlohmann::json::object());
    bytes = answer.body.size();
    benchmark::DoNotOptimize(answer);
  }
  state.counters["answer_MB"] = static_cast<double>(bytes) / 1e6;
}
// The calling thread mostly waits for the answer, so its own processor time would miss work done
// on the runtime's threads. The whole process is counted instead, and real time decides the number
// of iterations.
BENCHMARK_REGISTER_F(LargeDictionary, GetDictionary)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

BENCHMARK_DEFINE_F(LargeDictionary, ReadEveryTerm)(benchmark::State& state) {
  for (auto _ : state) {
    // The lock is held until the end of the iteration. The read runs on the benchmark's own
    // thread, without the dispatcher or any JSON.
    auto db = state_->db->lock();
    auto terms = database::list_dictionary_terms(**db);
    // Checks that the whole table was read, so that a failed or partial read is not timed as a
    // fast one.
    if (!terms || terms->size() != kTerms) std::abort();
    benchmark::DoNotOptimize(terms);
  }
}
BENCHMARK_REGISTER_F(LargeDictionary, ReadEveryTerm)->Unit(benchmark::kMillisecond);

// The edits stay in the shared file. This benchmark is registered last, so in the usual order the
// two reading benchmarks see the dictionary as it was filled.
BENCHMARK_DEFINE_F(LargeDictionary, UpdateDictionaryTerm)(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    const int row = (i++ * 104729) % kTerms;
    call("update_dictionary_term", {{"id", term_id(row)},
                                    {"term", fmt::format("Edited term {}", row)},
                                    {"alternatives", {"edited alternative"}},
                                    {"category", "general"},
                                    {"useInPrompt", true},
                                    {"vocabSet", "claims"}});
  }
}
BENCHMARK_REGISTER_F(LargeDictionary, UpdateDictionaryTerm)
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
}  // namespace ferrowhistle::commands
