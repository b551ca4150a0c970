// A hostile envelope in the program's own layout, 400 MiB (FW_BENCH_ENVELOPE_MIB changes it), its
// ciphertext a list of single-digit numbers under a key nothing here has, refused by the restore's
// reading. "whole" is how restore read it before: the file's text whole, the envelope parsed from
// it and each key (the device key, then the machine key, reading the file again) tried on the
// whole ciphertext; "passes" is the reading now: the header, then the ciphertext through the
// cipher as the file is read. The two sides alternate, FW_BENCH_ROUNDS times (default 2); each
// reports its wall and processor seconds and the growth of the peak resident memory in MiB.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "services/backup/backup_keys.h"
#include "services/backup/backup_read.h"
#include "services/backup/restore.h"
#include "support/peak_memory.h"
#include "support/platform/memory_secret_store.h"
#include "support/temp_folder.h"
#include "util/regular_file.h"

namespace ferrowhistle::backup {
namespace {

namespace fs = std::filesystem;

int setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

void write_hostile_envelope(const fs::path& path, int mebibytes) {
  std::ofstream out(path, std::ios::binary);
  out << R"({"version":2,"created_at":"2025-01-01T00:00:00+00:00","nonce":[1,2,3,4,5,6,7,8,9,10,11,12],)"
      << R"("ciphertext":[)";
  std::string block;
  for (int i = 0; i < (1 << 19); ++i) block += "7,";
  for (int i = 0; i < mebibytes; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  out << R"(7],"kdf_salt":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]})";
}

// The file's text read whole, its envelope parsed from it and the key tried on all of it.
bool opened_whole(const fs::path& path, const std::string& device_key) {
  auto file = regular_file::open_regular_file(path);
  if (!file) return false;
  auto text = regular_file::read_up_to(*file, kMaxBackupFileBytes);
  if (!text) return false;
  auto envelope = parse_encrypted_backup(*text);
  text->clear();
  if (!envelope || !envelope->kdf_salt) return false;
  return decrypt_backup(*envelope, device_file_key(device_key, *envelope->kdf_salt)).has_value();
}

struct Side {
  double wall = 0;
  double processor = 0;
  double peak = 0;
};

template <class Work>
void measure(Side& side, Work&& work) {
  const auto started = std::chrono::steady_clock::now();
  const std::clock_t processor_started = std::clock();
  const std::uint64_t growth = test::peak_growth(work);
  side.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  side.processor += static_cast<double>(std::clock() - processor_started) / CLOCKS_PER_SEC;
  side.peak = std::max(side.peak, static_cast<double>(growth) / (1024.0 * 1024.0));
}

void BM_HostileEnvelope(benchmark::State& state) {
  test::TempFolder folder;
  const fs::path path = folder.path() / "hostile.qzb";
  write_hostile_envelope(path, setting("FW_BENCH_ENVELOPE_MIB", 400));
  platform::MemorySecretStore secrets;
  BackupControl control;
  BackupPlaces places{.control = control};
  places.secrets = &secrets;
  places.home = folder.path() / "home";
  places.app_data_folder = folder.path() / "data";
  places.key_lock_file = folder.path() / "key.lock";
  places.application_id = "com.ferrowhistle.insurance";
  fs::create_directories(*places.home);
  const std::string device_key = get_device_backup_key(control, secrets, places.key_lock_file);
  const int rounds = setting("FW_BENCH_ROUNDS", 2);
  Side whole;
  Side passes;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      measure(whole, [&] {
        bool opened = opened_whole(path, device_key);
        opened = opened || opened_whole(path, derive_machine_key());
        benchmark::DoNotOptimize(opened);
      });
      measure(passes, [&] {
        auto plain = read_backup_for_restore(places, path, std::nullopt, MachineKeyFiles::AskFirst);
        benchmark::DoNotOptimize(plain);
      });
    }
  }
  state.counters["whole_s"] = whole.wall / rounds;
  state.counters["whole_cpu_s"] = whole.processor / rounds;
  state.counters["whole_peak_MiB"] = whole.peak;
  state.counters["passes_s"] = passes.wall / rounds;
  state.counters["passes_cpu_s"] = passes.processor / rounds;
  state.counters["passes_peak_MiB"] = passes.peak;
}
BENCHMARK(BM_HostileEnvelope)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace ferrowhistle::backup
