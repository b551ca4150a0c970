// Prints every command's declaration as JSON, for the pages' generated command types.
#include <cstdio>

#include "commands/declarations_json.h"
#include "commands/registry.h"

int main() {
  using namespace ferrowhistle::commands;
  const CommandRegistry registry = build_command_registry();
  std::puts(declarations_json(registry.declarations()).dump(1).c_str());
  return 0;
}
