#pragma once
// The stored rows as they travel through the program. Their JSON forms are in records_json.h,
// the row readers in row_readers.h.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/page_type.h"

namespace ferrowhistle::database {

// One saved dictation or file transcript (a row of transcriptions). The readers give a duration or
// audio length that was no number they can hold (null, a fraction, too large) as a value every
// check refuses, so that it is refused with a sentence naming the field instead of failing the read.
struct TranscriptionRecord {
  std::string id;  // random UUID v4, hyphenated
  std::string text;
  std::string source;
  std::int64_t duration_ms = 0;
  double audio_length_secs = 0.0;
  std::string created_at;
  std::string updated_at;
  bool is_favorite = false;
  std::vector<std::string> tags;
  std::string target_app;  // empty when none

  friend bool operator==(const TranscriptionRecord&, const TranscriptionRecord&) = default;
};

// A row of dictionary.
struct DictionaryTerm {
  std::string id;
  std::string term;
  std::vector<std::string> alternatives;  // misrecognitions that become the term
  std::string category;
  bool use_in_prompt = true;
  std::string specialty;
  std::string created_at;
  bool user_modified = false;
  std::string vocab_set;  // empty for terms outside every set

  friend bool operator==(const DictionaryTerm&, const DictionaryTerm&) = default;
};

// A dictionary term as the pages get it, in commands' answers and in events.
inline constexpr pages::Field kDictionaryTermFields[] = {
    {"id", pages::types::text},
    {"term", pages::types::text},
    {"alternatives", pages::types::list_of(pages::types::text)},
    {"category", pages::types::text},
    {"use_in_prompt", pages::types::flag},
    {"specialty", pages::types::text},
    {"created_at", pages::types::text},
    {"user_modified", pages::types::flag},
    {"vocab_set", pages::types::text},
};
inline constexpr pages::Type kDictionaryTermPageType = pages::types::record("DictionaryTerm", kDictionaryTermFields);

// A row of expander_snippets.
struct ExpanderSnippet {
  std::string id;
  std::string trigger;
  std::string expansion;
  std::string category;
  bool case_sensitive = true;
  bool enabled = true;
  std::string created_at;
  std::string spoken_name;  // may be empty

  friend bool operator==(const ExpanderSnippet&, const ExpanderSnippet&) = default;
};

struct TextStep {
  std::string text;
  friend bool operator==(const TextStep&, const TextStep&) = default;
};
struct KeyStep {
  std::string key;
  std::uint32_t times = 1;
  friend bool operator==(const KeyStep&, const KeyStep&) = default;
};
struct WaitStep {
  std::uint64_t ms = 0;
  friend bool operator==(const WaitStep&, const WaitStep&) = default;
};
struct ShortcutStep {
  std::string trigger;  // the trigger of a text shortcut
  friend bool operator==(const ShortcutStep&, const ShortcutStep&) = default;
};
// One step of a voice command, tagged by "type" in JSON: text, key, wait, shortcut.
using VoiceCommandStep = std::variant<TextStep, KeyStep, WaitStep, ShortcutStep>;

// A row of voice_commands.
struct VoiceCommand {
  std::string id;
  std::string phrase;
  std::vector<VoiceCommandStep> steps;
  bool enabled = true;
  std::string created_at;
  std::string updated_at;

  friend bool operator==(const VoiceCommand&, const VoiceCommand&) = default;
};

struct VocabSet {
  std::string name;
  bool active = true;
  std::optional<std::uint64_t> term_count;  // dictionary rows in the set, when counted

  friend bool operator==(const VocabSet&, const VocabSet&) = default;
};

// A row of correction_candidates.
struct CorrectionCandidate {
  std::int64_t id = 0;
  std::string original;
  std::string corrected;
  std::int64_t occurrence_count = 0;
  bool auto_added = false;
  std::string created_at;
  std::string updated_at;

  friend bool operator==(const CorrectionCandidate&, const CorrectionCandidate&) = default;
};

// A row of dictionary_tombstones.
struct DeletedPreloadedTerm {
  std::string id;
  std::string category;

  friend bool operator==(const DeletedPreloadedTerm&, const DeletedPreloadedTerm&) = default;
};

// A preloaded text shortcut that was already seeded.
struct SeededShortcut {
  std::string set_name;
  std::string trigger;

  friend bool operator==(const SeededShortcut&, const SeededShortcut&) = default;
};

// What identifies an imported team pack, in the order its records write it.
struct PackHeader {
  std::string id;
  std::string name;
  std::string edition;
  std::vector<std::string> sets;
  std::string created_at;
  std::string imported_at;

  friend bool operator==(const PackHeader&, const PackHeader&) = default;
};

// One imported team pack as listed, with what it still has in the tables.
struct PackSummary : PackHeader {
  std::uint64_t term_count = 0;
  std::uint64_t shortcut_count = 0;

  friend bool operator==(const PackSummary&, const PackSummary&) = default;
};

// One imported team pack with its contents, as the backup carries it.
struct BackupPack : PackHeader {
  std::vector<std::pair<std::string, std::string>> terms;  // term and its vocab_set
  std::vector<std::string> shortcuts;                      // triggers

  friend bool operator==(const BackupPack&, const BackupPack&) = default;
};

// The user's own data in a backup.
struct BackupUserData {
  std::vector<DictionaryTerm> dictionary;
  std::vector<DeletedPreloadedTerm> dictionary_deleted;
  std::vector<ExpanderSnippet> shortcuts;
  std::optional<std::vector<SeededShortcut>> shortcuts_seeded;
  std::vector<CorrectionCandidate> learned_corrections;
  std::vector<VocabSet> vocab_sets;
  std::vector<VoiceCommand> voice_commands;
  std::vector<BackupPack> packs;

  friend bool operator==(const BackupUserData&, const BackupUserData&) = default;
};

// A record the core makes now: updated_at equal to created_at (the current UTC time), not a
// favourite, no tags, no target application.
TranscriptionRecord new_transcription_record(std::string id, std::string text, std::string source,
                                             std::int64_t duration_ms, double audio_length_secs);

}  // namespace ferrowhistle::database
