#include "platform/processors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "support/temp_folder.h"

namespace ferrowhistle::platform {
namespace {

namespace fs = std::filesystem;

// A topology folder like the kernel's: cpuN/topology/{physical_package_id,core_id}.
void add_cpu(const fs::path& root, unsigned cpu, int package, int core) {
  const fs::path topology = root / ("cpu" + std::to_string(cpu)) / "topology";
  fs::create_directories(topology);
  std::ofstream(topology / "physical_package_id") << package << "\n";
  std::ofstream(topology / "core_id") << core << "\n";
}

TEST(ProcessorsTest, CountsCoresNotTheirHyperThreads) {
  test::TempFolder temp;
  const fs::path root = temp.path();
  // Two packages of two cores with two threads each; core numbers repeat across packages.
  unsigned cpu = 0;
  for (int package = 0; package < 2; ++package) {
    for (int thread = 0; thread < 2; ++thread) {
      for (int core = 0; core < 2; ++core) add_cpu(root, cpu++, package, core);
    }
  }
  const std::vector<unsigned> all{0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(physical_cores_in(root, all), 4U);
  // Restricted to the two threads of one core, and to one thread of each of two cores.
  EXPECT_EQ(physical_cores_in(root, std::vector<unsigned>{0, 2}), 1U);
  EXPECT_EQ(physical_cores_in(root, std::vector<unsigned>{0, 1}), 2U);
  // A processor whose topology cannot be read makes the answer unknown.
  EXPECT_EQ(physical_cores_in(root, std::vector<unsigned>{0, 9}), std::nullopt);
  EXPECT_EQ(physical_cores_in(root, std::vector<unsigned>{}), std::nullopt);

  EXPECT_GE(physical_core_count(), 1U);
}

}  // namespace
}  // namespace ferrowhistle::platform
