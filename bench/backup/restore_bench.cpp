// Restoring a backup of 10,000 and 100,000 transcriptions into an empty library: reading, opening
// and merging the whole file. The merge should grow with the number of records, not faster.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "services/app_state/app_state.h"
#include "services/backup/backup_runs.h"
#include "services/backup/restore.h"
#include "services/library/history.h"
#include "services/storage/open_database.h"
#include "support/platform/memory_secret_store.h"
#include "support/platform/memory_shell.h"
#include "support/temp_folder.h"

namespace ferrowhistle::backup {
namespace {

namespace fs = std::filesystem;

std::unique_ptr<AppState> open_state(const fs::path& file) {
  auto opened = storage::open_database(file);
  if (!opened) std::abort();
  auto state = AppState::create();
  state->db->set(std::shared_ptr<database::Database>(std::move(*opened)));
  return state;
}

void BM_Restore(benchmark::State& state) {
  spdlog::set_level(spdlog::level::warn);
  const auto rows = static_cast<int>(state.range(0));
  test::TempFolder folder;
  platform::MemorySecretStore secrets;
  platform::MemoryShell shell;
  BackupControl control;
  BackupPlaces places{.control = control};
  places.secrets = &secrets;
  places.home = folder.path() / "home";
  places.app_data_folder = folder.path() / "data";
  places.key_lock_file = folder.path() / "key.lock";
  places.bundle_identifier = "com.ferrowhistle.insurance";
  fs::create_directories(*places.home);
  auto source = open_state(folder.path() / "source.db");
  {
    auto db = source->db->lock();
    if (!(*db)->execute("BEGIN")) std::abort();
    for (int i = 0; i < rows; ++i) {
      const std::string minute = std::to_string(10 + i % 50);
      database::TranscriptionRecord record{"row-" + std::to_string(i),
                                           "the adjuster will inspect the roof and the water damage in the kitchen " +
                                               std::to_string(i),
                                           "microphone",
                                           4000,
                                           4.0,
                                           "2025-03-01T10:" + minute + ":00+00:00",
                                           "2025-03-01T10:" + minute + ":00+00:00",
                                           false,
                                           {"claims"},
                                           "Mail"};
      if (!library::upsert_transcription(**db, record)) std::abort();
    }
    if (!(*db)->execute("COMMIT")) std::abort();
  }
  if (!create_backup(*source, places)) std::abort();
  fs::path file;
  for (const auto& entry : fs::directory_iterator(*places.home / "Ferrowhistle")) file = entry.path();
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto target = open_state(folder.path() / ("target" + std::to_string(run++) + ".db"));
    state.ResumeTiming();
    auto restored = restore_backup(*target, shell, places, file, std::nullopt, MachineKeyFiles::AskFirst);
    if (!restored) std::abort();
    benchmark::DoNotOptimize(restored);
  }
}
BENCHMARK(BM_Restore)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ferrowhistle::backup
