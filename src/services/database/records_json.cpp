/*
 * Builds the JSON tree of each record through to_json overloads that nlohmann finds by itself when
 * a record, or a vector of records, is assigned to a JSON value. That is how nesting works: a
 * command's steps and the lists in BackupUserData each come out through the overload of their
 * element. ordered_json keeps keys as they were inserted, so the order of the assignments is the
 * order in the written text, and moving a line changes the output.
 */
#include "services/database/records_json.h"

namespace ferrowhistle::database {

using nlohmann::ordered_json;

void to_json(ordered_json& json, const TranscriptionRecord& record) {
  // Replaces whatever json held, so no key from an earlier value can survive; the other overloads
  // start the same way.
  json = ordered_json::object();
  json["id"] = record.id;
  json["text"] = record.text;
  json["source"] = record.source;
  json["duration_ms"] = record.duration_ms;
  json["audio_length_secs"] = record.audio_length_secs;
  json["created_at"] = record.created_at;
  json["updated_at"] = record.updated_at;
  json["is_favorite"] = record.is_favorite;
  json["tags"] = record.tags;
  json["target_app"] = record.target_app;
}

void to_json(ordered_json& json, const DictionaryTerm& term) {
  json = ordered_json::object();
  json["id"] = term.id;
  json["term"] = term.term;
  json["alternatives"] = term.alternatives;
  json["category"] = term.category;
  json["use_in_prompt"] = term.use_in_prompt;
  json["specialty"] = term.specialty;
  json["created_at"] = term.created_at;
  json["user_modified"] = term.user_modified;
  if (!term.vocab_set.empty()) json["vocab_set"] = term.vocab_set;
}

void to_json(ordered_json& json, const ExpanderSnippet& snippet) {
  json = ordered_json::object();
  json["id"] = snippet.id;
  json["trigger"] = snippet.trigger;
  json["expansion"] = snippet.expansion;
  json["category"] = snippet.category;
  json["case_sensitive"] = snippet.case_sensitive;
  json["enabled"] = snippet.enabled;
  json["created_at"] = snippet.created_at;
  json["spoken_name"] = snippet.spoken_name;
}

// The type tag picks the branch in read_voice_command_step, so the four names must stay the same
// on both sides. A KeyStep with key "Enter" and times 2 gives
// {"type":"key","key":"Enter","times":2}. A new alternative needs a branch here as well, or it
// would be written as an empty object.
void to_json(ordered_json& json, const VoiceCommandStep& step) {
  json = ordered_json::object();
  if (const auto* text = std::get_if<TextStep>(&step)) {
    json["type"] = "text";
    json["text"] = text->text;
  } else if (const auto* key = std::get_if<KeyStep>(&step)) {
    json["type"] = "key";
    json["key"] = key->key;
    json["times"] = key->times;
  } else if (const auto* wait = std::get_if<WaitStep>(&step)) {
    json["type"] = "wait";
    json["ms"] = wait->ms;
  } else if (const auto* shortcut = std::get_if<ShortcutStep>(&step)) {
    json["type"] = "shortcut";
    json["trigger"] = shortcut->trigger;
  }
}

void to_json(ordered_json& json, const VoiceCommand& command) {
  json = ordered_json::object();
  json["id"] = command.id;
  json["phrase"] = command.phrase;
  json["steps"] = command.steps;
  json["enabled"] = command.enabled;
  json["created_at"] = command.created_at;
  json["updated_at"] = command.updated_at;
}

void to_json(ordered_json& json, const VocabSet& set) {
  json = ordered_json::object();
  json["name"] = set.name;
  json["active"] = set.active;
  // Tests presence, not value: a count of 0 is still written as 0.
  if (set.term_count) json["term_count"] = *set.term_count;
}

void to_json(ordered_json& json, const CorrectionCandidate& candidate) {
  json = ordered_json::object();
  json["id"] = candidate.id;
  json["original"] = candidate.original;
  json["corrected"] = candidate.corrected;
  json["occurrence_count"] = candidate.occurrence_count;
  json["auto_added"] = candidate.auto_added;
  json["created_at"] = candidate.created_at;
  json["updated_at"] = candidate.updated_at;
}

void to_json(ordered_json& json, const DeletedPreloadedTerm& term) {
  json = ordered_json::object();
  json["id"] = term.id;
  json["category"] = term.category;
}

void to_json(ordered_json& json, const SeededShortcut& shortcut) {
  json = ordered_json::object();
  json["set_name"] = shortcut.set_name;
  json["trigger"] = shortcut.trigger;
}

namespace {

// Resets json, so it has to run before a caller adds its own keys; called later it would wipe
// them.
void write_pack_header(ordered_json& json, const PackHeader& pack) {
  json = ordered_json::object();
  json["id"] = pack.id;
  json["name"] = pack.name;
  json["edition"] = pack.edition;
  json["sets"] = pack.sets;
  json["created_at"] = pack.created_at;
  json["imported_at"] = pack.imported_at;
}

}  // namespace

void to_json(ordered_json& json, const PackSummary& pack) {
  write_pack_header(json, pack);
  json["term_count"] = pack.term_count;
  json["shortcut_count"] = pack.shortcut_count;
}

void to_json(ordered_json& json, const BackupPack& pack) {
  write_pack_header(json, pack);
  // Starts as an array because a default ordered_json is null, and a pack without terms must give
  // []. Each pair becomes a two-element array, so "a" in set "b" is written as ["a","b"], not as
  // an object.
  ordered_json terms = ordered_json::array();
  for (const auto& [term, vocab_set] : pack.terms) terms.push_back(ordered_json::array({term, vocab_set}));
  json["terms"] = std::move(terms);
  json["shortcuts"] = pack.shortcuts;
}

void to_json(ordered_json& json, const BackupUserData& data) {
  json = ordered_json::object();
  json["dictionary"] = data.dictionary;
  json["dictionary_deleted"] = data.dictionary_deleted;
  json["shortcuts"] = data.shortcuts;
  // Written whenever the optional holds a value, even an empty list, so "none seeded" stays
  // distinct from "not recorded". The lists below make no such distinction and are tested for
  // emptiness instead.
  if (data.shortcuts_seeded) json["shortcuts_seeded"] = *data.shortcuts_seeded;
  json["learned_corrections"] = data.learned_corrections;
  if (!data.vocab_sets.empty()) json["vocab_sets"] = data.vocab_sets;
  if (!data.voice_commands.empty()) json["voice_commands"] = data.voice_commands;
  if (!data.packs.empty()) json["packs"] = data.packs;
}

}  // namespace ferrowhistle::database
