#pragma once
// The preloaded edition dictionaries compiled into the program: one JSON array of BatchTermInput
// per edition category ("finance", "healthcare", "legal", "insurance").
#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/database/records.h"

namespace ferrowhistle::dictionary {

// One term as the embedded dictionaries and batch additions give it.
struct BatchTermInput {
  std::string term;
  std::vector<std::string> alternatives;
  std::string category;
  bool use_in_prompt = true;
  std::string specialty = "general";

  friend bool operator==(const BatchTermInput&, const BatchTermInput&) = default;
};

// One BatchTermInput from a JSON object; repeated lists the member names the object held more than
// once (see json_text::parse_document). Other members are ignored.
std::expected<BatchTermInput, std::string> read_batch_term_input(const nlohmann::json& value,
                                                                 const std::vector<std::string>& repeated = {});

// A whole JSON array of BatchTermInput (white space around it allowed, nothing else). term,
// alternatives, category and use_in_prompt are required, specialty optional, other members
// ignored; a missing or repeated member fails the whole text with the reader's message.
std::expected<std::vector<BatchTermInput>, std::string> parse_batch_term_inputs(std::string_view text);

// The row of a batch term: its stable id from term and category exactly as given, created now, not
// user-modified, in no set.
database::DictionaryTerm batch_term_row(BatchTermInput input);

// The embedded text of an edition category (exact spelling), none for any other category.
std::optional<std::string_view> embedded_edition_dictionary(std::string_view category);

// The terms of a dictionary text as rows: stable ids, created now, not user-modified, in no set,
// in file order. The error is "Failed to parse embedded {category} dictionary: {message}".
std::expected<std::vector<database::DictionaryTerm>, std::string> read_preloaded_dictionary(std::string_view category,
                                                                                            std::string_view text);

// read_preloaded_dictionary of the embedded text; any other category fails with "Unknown
// preloaded dictionary category: {category}". Parses the text on every call.
std::expected<std::vector<database::DictionaryTerm>, std::string> load_preloaded_dictionary(std::string_view category);

// The text, alternatives and category of each term of an embedded dictionary, read without
// building rows: what the start-up tables need of it. Fails as load_preloaded_dictionary does.
struct PreloadedTermText {
  std::string term;
  std::vector<std::string> alternatives;
  std::string category;
};
std::expected<std::vector<PreloadedTermText>, std::string> load_preloaded_term_entries(std::string_view category);

// Only the term texts of load_preloaded_dictionary, for the word lexicon.
std::expected<std::vector<std::string>, std::string> load_preloaded_term_texts(std::string_view category);

}  // namespace ferrowhistle::dictionary
