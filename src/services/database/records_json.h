#pragma once
// The JSON forms of the shared records, the same for command answers and backup files: members in
// declaration order, optional members left out when absent (never null), vocab_set of a term and
// the empty lists of BackupUserData left out. Write with json_text so numbers and strings come
// out in the program's one text form.
#include <nlohmann/json.hpp>

#include <string>

#include "services/database/records.h"
#include "util/json_text.h"

namespace ferrowhistle::database {

void to_json(nlohmann::ordered_json& json, const TranscriptionRecord& record);
void to_json(nlohmann::ordered_json& json, const DictionaryTerm& term);
void to_json(nlohmann::ordered_json& json, const ExpanderSnippet& snippet);
void to_json(nlohmann::ordered_json& json, const VoiceCommandStep& step);
void to_json(nlohmann::ordered_json& json, const VoiceCommand& command);
void to_json(nlohmann::ordered_json& json, const VocabSet& set);
void to_json(nlohmann::ordered_json& json, const CorrectionCandidate& candidate);
void to_json(nlohmann::ordered_json& json, const DeletedPreloadedTerm& term);
void to_json(nlohmann::ordered_json& json, const SeededShortcut& shortcut);
void to_json(nlohmann::ordered_json& json, const PackSummary& pack);
void to_json(nlohmann::ordered_json& json, const BackupPack& pack);
void to_json(nlohmann::ordered_json& json, const BackupUserData& data);

// Appends the compact JSON text of a record or a list of records to out.
template <class T>
void write_json(std::string& out, const T& value) {
  json_text::append(out, nlohmann::ordered_json(value));
}

template <class T>
std::string to_json_text(const T& value) {
  std::string out;
  write_json(out, value);
  return out;
}

}  // namespace ferrowhistle::database
