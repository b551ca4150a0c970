/*
 * Turns dictionary JSON into checked inputs and database rows, and finds the embedded text of a
 * category. There are two ways through it: load_preloaded_dictionary checks every member and
 * repeated name and builds rows with ids and times, while load_preloaded_term_entries parses the
 * same text more lightly and copies out only what its result type holds. Both give up at the first
 * bad entry and return an error instead of a partial list. Nothing is cached between calls.
 */
#include "services/dictionary/edition_terms.h"

#include <fmt/format.h>

#include <array>

#include "embed/finance_dictionary.h"
#include "embed/healthcare_dictionary.h"
#include "embed/insurance_dictionary.h"
#include "embed/legal_dictionary.h"
#include "services/database/json_fields.h"
#include "services/dictionary/stable_ids.h"
#include "util/json_text.h"
#include "util/text_limits.h"
#include "util/time_text.h"

namespace ferrowhistle::dictionary {
namespace {

using namespace database::json_fields;

struct EmbeddedText {
  std::string_view category;
  // A function pointer, so that the constexpr table needs only addresses and a text is fetched
  // only once its category matches.
  std::string_view (*text)() noexcept;
};

constexpr std::array<EmbeddedText, 4> kEmbeddedTexts{{
    {"finance", embed::finance_dictionary},
    {"healthcare", embed::healthcare_dictionary},
    {"legal", embed::legal_dictionary},
    {"insurance", embed::insurance_dictionary},
}};

}  // namespace

std::expected<BatchTermInput, std::string> read_batch_term_input(const nlohmann::json& value,
                                                                 const std::vector<std::string>& repeated) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct BatchTermInput"));
  // The parsed object keeps one value per name, so a repetition shows only in the list the parser
  // gathered. Names outside these five may repeat without failing the entry.
  if (auto unique = check_duplicates(repeated, {"term", "alternatives", "category", "use_in_prompt", "specialty"});
      !unique) {
    return std::unexpected(unique.error());
  }
  BatchTermInput input;
  // The initialisers run from top to bottom and all of them run before the loop looks at any
  // result. The first failure in this order gives the message: when term and category are both
  // bad, the caller reads about term.
  FieldResult<void> steps[] = {
      required_member(value, "term", input.term, as_string),
      required_member(value, "alternatives", input.alternatives, as_string_list),
      required_member(value, "category", input.category, as_string),
      required_member(value, "use_in_prompt", input.use_in_prompt, as_bool),
      optional_member(value, "specialty", input.specialty, as_string),
  };
  for (auto& step : steps) {
    if (!step) return std::unexpected(step.error());
  }
  return input;
}

std::expected<std::vector<BatchTermInput>, std::string> parse_batch_term_inputs(std::string_view text) {
  auto document = json_text::parse_document(text);
  if (!document) return std::unexpected(document.error());
  if (!document->value.is_array()) {
    return std::unexpected(invalid_type(document->value, "a sequence"));
  }
  std::vector<BatchTermInput> inputs;
  inputs.reserve(document->value.size());
  for (std::size_t i = 0; i < document->value.size(); ++i) {
    // The path is the element's JSON pointer: the third entry has i = 2 and asks for the names
    // repeated at "/2".
    auto input = read_batch_term_input(document->value[i], document->duplicates_at("/" + std::to_string(i)));
    if (!input) return std::unexpected(input.error());
    inputs.push_back(std::move(*input));
  }
  return inputs;
}

std::optional<std::string_view> embedded_edition_dictionary(std::string_view category) {
  for (const EmbeddedText& embedded : kEmbeddedTexts) {
    if (embedded.category == category) return embedded.text();
  }
  return std::nullopt;
}

database::DictionaryTerm batch_term_row(BatchTermInput input) {
  database::DictionaryTerm term;
  // The id has to be taken before the moves below, which leave input.term and input.category with
  // unspecified contents.
  term.id = stable_dictionary_id(input.term, input.category);
  term.term = std::move(input.term);
  term.alternatives = std::move(input.alternatives);
  term.category = std::move(input.category);
  term.use_in_prompt = input.use_in_prompt;
  term.specialty = std::move(input.specialty);
  // The clock is read once per row, so rows of one load may carry slightly different times.
  term.created_at = time_text::now_rfc3339_utc();
  return term;
}

std::expected<std::vector<database::DictionaryTerm>, std::string> read_preloaded_dictionary(std::string_view category,
                                                                                            std::string_view text) {
  auto inputs = parse_batch_term_inputs(text);
  if (!inputs)
    return std::unexpected(fmt::format("Failed to parse embedded {} dictionary: {}", category, inputs.error()));
  std::vector<database::DictionaryTerm> terms;
  terms.reserve(inputs->size());
  // Each input is moved into its row, which spares copying the strings; inputs isn't read again
  // afterwards.
  for (BatchTermInput& input : *inputs) terms.push_back(batch_term_row(std::move(input)));
  return terms;
}

std::expected<std::vector<database::DictionaryTerm>, std::string> load_preloaded_dictionary(std::string_view category) {
  const auto text = embedded_edition_dictionary(category);
  if (!text)
    return std::unexpected(fmt::format("Unknown preloaded dictionary category: {}", text::quoted_prefix(category)));
  return read_preloaded_dictionary(category, *text);
}

std::expected<std::vector<PreloadedTermText>, std::string> load_preloaded_term_entries(std::string_view category) {
  const auto text = embedded_edition_dictionary(category);
  if (!text)
    return std::unexpected(fmt::format("Unknown preloaded dictionary category: {}", text::quoted_prefix(category)));
  // No rows, ids or times, and no duplicate-key tracking for a file the build compiled in (the
  // dictionary tests read it in full): the start-up loading reads all four.
  const nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
  // With exceptions switched off in the parse call, malformed text comes back as a discarded
  // value, which is what the first test catches.
  if (document.is_discarded() || !document.is_array()) {
    return std::unexpected(fmt::format("Failed to parse embedded {} dictionary", category));
  }
  // Answers null both for a missing member and for one that isn't a string. The pointer leads into
  // document, so it is valid only while document lives.
  const auto string_member = [](const nlohmann::json& entry, const char* name) -> const nlohmann::json* {
    const auto found = entry.find(name);
    return found != entry.end() && found->is_string() ? &*found : nullptr;
  };
  std::vector<PreloadedTermText> entries;
  entries.reserve(document.size());
  for (const nlohmann::json& entry : document) {
    // Each lookup depends on the one before: an entry that is no object leaves term null, then
    // term_category null, then alternatives at end(). The single check below therefore covers
    // every case, and a set term_category proves that term is set as well.
    const nlohmann::json* term = entry.is_object() ? string_member(entry, "term") : nullptr;
    const nlohmann::json* term_category = term ? string_member(entry, "category") : nullptr;
    const auto alternatives = term_category ? entry.find("alternatives") : entry.end();
    if (!term_category || alternatives == entry.end() || !alternatives->is_array()) {
      return std::unexpected(
          fmt::format("Failed to parse embedded {} dictionary: a term without its fields", category));
    }
    // The entry is added before its alternatives are checked. That is harmless because an error
    // return drops the whole vector, and the reference holds since nothing else is added during
    // this pass.
    PreloadedTermText& read = entries.emplace_back();
    read.term = term->get<std::string>();
    read.category = term_category->get<std::string>();
    read.alternatives.reserve(alternatives->size());
    for (const nlohmann::json& alternative : *alternatives) {
      if (!alternative.is_string()) {
        return std::unexpected(
            fmt::format("Failed to parse embedded {} dictionary: an alternative not text", category));
      }
      read.alternatives.push_back(alternative.get<std::string>());
    }
  }
  return entries;
}

std::expected<std::vector<std::string>, std::string> load_preloaded_term_texts(std::string_view category) {
  auto entries = load_preloaded_term_entries(category);
  if (!entries) return std::unexpected(std::move(entries.error()));
  std::vector<std::string> texts;
  texts.reserve(entries->size());
  // Takes only the term out of each entry; the alternatives and categories are dropped along with
  // entries.
  for (PreloadedTermText& entry : *entries) texts.push_back(std::move(entry.term));
  return texts;
}

}  // namespace ferrowhistle::dictionary
