#pragma once
// The list elements of the commands that write many shortcuts, read from the page's JSON. Unknown
// members are ignored; a missing required member or a wrongly typed value (null included) makes
// the whole list unreadable, with the reader's text naming the member.
#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <vector>

namespace ferrowhistle::expander {

// An element of batch_add_expander_snippets and seed_preloaded_snippets.
struct BatchSnippetInput {
  std::string trigger;
  std::string expansion;
  std::string category;
  bool case_sensitive = true;
  std::string spoken_name;
};

// An element of import_expander_snippets (an exported shortcut list).
struct ImportSnippetInput {
  std::string trigger;
  std::string expansion;
  std::string category = "general";
  bool case_sensitive = true;
  std::string spoken_name;
  bool enabled = true;
};

std::expected<std::vector<BatchSnippetInput>, std::string> read_batch_snippet_inputs(const nlohmann::json& list);
std::expected<std::vector<ImportSnippetInput>, std::string> read_import_snippet_inputs(const nlohmann::json& list);

}  // namespace ferrowhistle::expander
