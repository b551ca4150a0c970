// Prints every command's declaration as JSON for the pages' generated command types; fails when a
// command of the table has no declared body.
#include <cstdio>
#include <set>

#include "commands/declarations_json.h"
#include "commands/registry.h"

int main() {
  using namespace ferrowhistle::commands;
  const CommandRegistry registry = build_command_registry();
  std::set<std::string_view> declared;
  for (const CommandDescription& declaration : registry.declarations()) declared.insert(declaration.name);
  int missing = 0;
  for (const CommandSpec& spec : command_table()) {
    if (!declared.contains(spec.name)) {
      std::fprintf(stderr, "command %.*s has no declaration\n", static_cast<int>(spec.name.size()), spec.name.data());
      ++missing;
    }
  }
  if (missing > 0) return 1;
  std::puts(declarations_json(registry.declarations()).dump(1).c_str());
  return 0;
}
