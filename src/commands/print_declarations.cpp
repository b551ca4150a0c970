// Prints every command's and every event's declaration as JSON, for the pages' generated types.
// Fails when a declared argument is read by no body, so the page build stops before the pages send it.
#include <cstdio>

#include "commands/argument_reads.h"
#include "commands/declarations_json.h"
#include "commands/page_events.h"
#include "commands/registry.h"

int main() {
  using namespace ferrowhistle::commands;
  const CommandRegistry registry = build_command_registry();
  const auto unread = unread_arguments(registry.declarations());
  for (const auto& problem : unread) std::fprintf(stderr, "error: %s\n", problem.c_str());
  if (!unread.empty()) return 1;
  std::puts(declarations_json(registry.declarations(), page_events()).dump(1).c_str());
  return 0;
}
