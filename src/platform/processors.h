#pragma once
// How many processors the program may keep busy: hyper-threads share one core's arithmetic units,
// so a thread per logical processor only makes threads wait for one another.
#include <filesystem>
#include <optional>
#include <span>

namespace ferrowhistle::platform {

// The physical cores among the processors this process may run on (its affinity), at least 1;
// the processors themselves when the topology cannot be read.
unsigned physical_core_count();

// The processes waiting to run over the last minute per processor (the load average over the
// processors that are online); 0 when it cannot be read.
double load_per_processor();

// The distinct cores (package and core number) of `cpus` as the topology folder of the system's
// processors lays them out ("cpu3/topology/core_id" …); nothing when any of them cannot be read.
std::optional<unsigned> physical_cores_in(const std::filesystem::path& cpu_folder, std::span<const unsigned> cpus);

}  // namespace ferrowhistle::platform
