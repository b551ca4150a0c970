/*
 * Counts the physical cores this process may use and measures the system's load. The core count
 * takes the allowed logical processors, looks up each one's package and core number under sysfs
 * and counts the distinct pairs. If that lookup gives nothing, the number of logical processors
 * stands in.
 */
#include "platform/processors.h"

#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ferrowhistle::platform {
namespace {

std::optional<long> read_number(const std::filesystem::path& file) {
  std::ifstream in(file);
  long value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

// The processors of this process's affinity; every configured one when it cannot be read.
std::vector<unsigned> allowed_processors() {
  std::vector<unsigned> cpus;
  cpu_set_t set;
  CPU_ZERO(&set);
  // The call fails when the kernel's mask is larger than cpu_set_t; the list then stays empty and
  // the configured processors are used below.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    for (unsigned cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    }
  }
  if (cpus.empty()) {
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    // sysconf may give -1, which max() raises to 1, so the list has at least one entry and so does
    // the final count.
    for (long cpu = 0; cpu < std::max(configured, 1L); ++cpu) cpus.push_back(static_cast<unsigned>(cpu));
  }
  return cpus;
}

}  // namespace

std::optional<unsigned> physical_cores_in(const std::filesystem::path& cpu_folder, std::span<const unsigned> cpus) {
  // Core numbers may repeat in another package, hence the pair. Four processors reading (0,0),
  // (0,1), (0,0), (0,1) leave two entries, so two cores.
  std::set<std::pair<long, long>> cores;
  for (unsigned cpu : cpus) {
    const auto topology = cpu_folder / ("cpu" + std::to_string(cpu)) / "topology";
    const auto package = read_number(topology / "physical_package_id");
    const auto core = read_number(topology / "core_id");
    // One unreadable processor gives up the whole count, since skipping it could make the result
    // too low.
    if (!package || !core) return std::nullopt;
    cores.emplace(*package, *core);
  }
  if (cores.empty()) return std::nullopt;
  return static_cast<unsigned>(cores.size());
}

unsigned physical_core_count() {
  const std::vector<unsigned> cpus = allowed_processors();
  return physical_cores_in("/sys/devices/system/cpu", cpus).value_or(static_cast<unsigned>(cpus.size()));
}

double load_per_processor() {
  double load[1] = {0};
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  // getloadavg returns how many samples it filled in, so anything but 1 is a failure. A load of 6
  // with 8 processors online gives 0.75.
  if (::getloadavg(load, 1) != 1 || online <= 0) return 0;
  return load[0] / static_cast<double>(online);
}

}  // namespace ferrowhistle::platform
