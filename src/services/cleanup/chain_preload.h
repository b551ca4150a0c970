#pragma once
// The tables the clean-up chain builds on first use (word lists, lexicons, name lists, edition
// tables, the term index of the dictionary as it stands), built on a thread of their own right
// after start-up so that the first take costs what every later take costs. Each table is built
// once: a take that needs one still being built waits for that build.
#include <future>
#include <optional>
#include <string>

#include "services/app_state/app_state.h"

namespace ferrowhistle::cleanup {

// Starts the loading and returns at once; the future is ready when every table is built.
// `edition` is the category the takes will run in (none for the general edition).
std::shared_future<void> preload_chain_tables(DatabaseSlot database, std::optional<std::string> edition);

// The same work on the calling thread.
void load_chain_tables(const DatabaseSlot& database, const std::optional<std::string>& edition);

}  // namespace ferrowhistle::cleanup
