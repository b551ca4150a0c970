#pragma once
// The tables the clean-up chain builds on first use (word lists, lexicons, name lists, edition
// tables, the term index of the dictionary as it stands), built on a thread of their own right
// after start-up so that the first take costs what every later take costs. Each table is built
// once: a take that needs one still being built waits for that build.
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/app_state/app_state.h"

namespace ferrowhistle::cleanup {

class CleanupCaches;

// The loadings still under way, waited for when this is torn down.
class ChainLoadings {
 public:
  ChainLoadings() = default;
  ChainLoadings(const ChainLoadings&) = delete;
  ChainLoadings& operator=(const ChainLoadings&) = delete;
  ~ChainLoadings();

  void add(std::shared_future<void> loading);

 private:
  std::mutex mutex_;
  std::vector<std::shared_future<void>> loadings_;
};

// Starts the loading into `caches` and returns at once; the future is ready when every table is
// built. `edition` is the category the takes will run in (none for the general edition).
std::shared_future<void> preload_chain_tables(CleanupCaches& caches, DatabaseSlot database,
                                              std::optional<std::string> edition);

// The same work on the calling thread.
void load_chain_tables(CleanupCaches& caches, const DatabaseSlot& database, const std::optional<std::string>& edition);

}  // namespace ferrowhistle::cleanup
