/*
 * Collects the pairs of command and argument key that are marked as read, and lists the declared
 * arguments without a mark. The marks must all be in before unread_arguments is called, or an
 * argument that is read would be reported.
 */
#include "commands/argument_reads.h"

#include <fmt/format.h>

#include <set>
#include <string_view>
#include <utility>

namespace ferrowhistle::commands {
namespace {

// Filled only while static objects are initialised, before any thread starts.
std::set<std::pair<std::string_view, std::string_view>>& marked_reads() {
  // Built at the first call, so static initialisers in other sources can add marks in whatever
  // order they run. The set keeps views, not copies: the names must live as long as the program.
  static std::set<std::pair<std::string_view, std::string_view>> reads;
  return reads;
}

}  // namespace

// Marking a pair twice changes nothing, as the set keeps one of each.
void mark_argument_read(std::string_view command, std::string_view key) { marked_reads().emplace(command, key); }

std::vector<std::string> unread_arguments(std::span<const CommandDescription> declarations) {
  std::vector<std::string> unread;
  for (const auto& declaration : declarations) {
    for (std::size_t i = 0; i < declaration.arg_count; ++i) {
      const std::string_view key = declaration.args[i].key;
      if (!marked_reads().contains({declaration.name, key})) {
        unread.push_back(fmt::format("{}: argument {} is never read", declaration.name, key));
      }
    }
  }
  return unread;
}

}  // namespace ferrowhistle::commands
