#pragma once
// Spoken names of text shortcuts. A name exists raw (as typed or as a file holds it), cleaned
// (stored and shown) and normalised (every comparison). The writers keep normalised names unique
// over the table; a row with an empty name takes no part.
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/database/database.h"
#include "services/database/records.h"

namespace ferrowhistle::expander {

// Normalised spoken name -> trigger of the shortcut that holds it.
using SpokenNameIndex = std::unordered_map<std::string, std::string>;

// The runs of letters and digits (Unicode alphabetic or numeric), each lower-cased, in order.
std::vector<std::string> spoken_words(std::string_view text);

// The spoken words without leading "insert" words, joined by one space (may be empty).
std::string normalize_spoken_name(std::string_view text);

// White space collapsed and leading "insert" prefixes (with what separates them from the name)
// removed; case and punctuation are kept. Empty when no word is left.
std::string clean_spoken_name(std::string_view text);

struct SpokenNameClaim {
  std::string name;  // the cleaned name to store, empty when none
  bool dropped = false;

  friend bool operator==(const SpokenNameClaim&, const SpokenNameClaim&) = default;
};

// Claims the raw name for trigger in the index of a write of many rows: a name another trigger
// already holds is dropped (the row is still written, without it); otherwise the index records
// this trigger and the cleaned name is given.
SpokenNameClaim spoken_name_taken(SpokenNameIndex& index, std::string_view trigger, std::string_view raw_name);

// For a single write: the cleaned name, or "The spoken name \"{}\" is already used by {}. Pick a
// different name." when another shortcut (not skip_id) holds it, or "Failed to get snippets: {}".
std::expected<std::string, std::string> check_spoken_name_clash(database::Database& db, std::string_view raw_name,
                                                                const std::string* skip_id);

// The index of every stored shortcut, disabled ones included; a later row wins a shared name.
database::Result<SpokenNameIndex> query_spoken_names(database::Database& db);

// A new enabled shortcut with a random id, created now, without a spoken name.
database::ExpanderSnippet new_snippet_id_and_time(std::string trigger, std::string expansion, std::string category,
                                                  bool case_sensitive);

}  // namespace ferrowhistle::expander
