/*
 * Overwrites the text held in parsed backup data so that it does not linger in memory once that is
 * released. The overloads walk a transcription, the user data or a settings tree down to its
 * strings, and the strings they reach end in wipe(std::string&), which does the clearing. Lists
 * keep their length; only the strings in them become empty.
 */
#include "services/backup/payload_wipe.h"

#include <openssl/crypto.h>

namespace ferrowhistle::backup {
namespace {

template <class... Texts>
void wipe_texts(Texts&... texts) {
  (wipe(texts), ...);
}

void wipe_list(std::vector<std::string>& texts) {
  for (auto& text : texts) wipe(text);
}

void wipe_step(database::VoiceCommandStep& step) {
  std::visit(
      [](auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        // A step kind not named here passes through without a wipe, so a new kind that holds text
        // needs a line of its own.
        if constexpr (std::is_same_v<Kind, database::TextStep>) wipe(kind.text);
        if constexpr (std::is_same_v<Kind, database::KeyStep>) wipe(kind.key);
        if constexpr (std::is_same_v<Kind, database::ShortcutStep>) wipe(kind.trigger);
      },
      step);
}

}  // namespace

void wipe(std::string& text) {
  // Growing to the capacity stays in the same buffer, so bytes left behind by an earlier, longer
  // value are covered too. OPENSSL_cleanse is used because a plain memset on a buffer about to be
  // dropped may be optimised away.
  text.resize(text.capacity());
  OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

void wipe(database::TranscriptionRecord& record) {
  wipe_texts(record.id, record.text, record.source, record.created_at, record.updated_at, record.target_app);
  wipe_list(record.tags);
}

void wipe(database::BackupUserData& data) {
  for (auto& term : data.dictionary) {
    wipe_texts(term.id, term.term, term.category, term.specialty, term.created_at, term.vocab_set);
    wipe_list(term.alternatives);
  }
  for (auto& deleted : data.dictionary_deleted) wipe_texts(deleted.id, deleted.category);
  for (auto& snippet : data.shortcuts) {
    wipe_texts(snippet.id, snippet.trigger, snippet.expansion, snippet.category, snippet.created_at,
               snippet.spoken_name);
  }
  if (data.shortcuts_seeded) {
    for (auto& seeded : *data.shortcuts_seeded) wipe_texts(seeded.set_name, seeded.trigger);
  }
  for (auto& correction : data.learned_corrections) {
    wipe_texts(correction.original, correction.corrected, correction.created_at, correction.updated_at);
  }
  for (auto& set : data.vocab_sets) wipe(set.name);
  for (auto& command : data.voice_commands) {
    wipe_texts(command.id, command.phrase, command.created_at, command.updated_at);
    for (auto& step : command.steps) wipe_step(step);
  }
  for (auto& pack : data.packs) {
    wipe_texts(pack.id, pack.name, pack.edition, pack.created_at, pack.imported_at);
    wipe_list(pack.sets);
    for (auto& [term, set] : pack.terms) wipe_texts(term, set);
    wipe_list(pack.shortcuts);
  }
}

void wipe(nlohmann::ordered_json& value) {
  if (value.is_string()) {
    wipe(value.get_ref<std::string&>());
  } else if (value.is_structured()) {
    // Iterating an object yields its values; numbers, booleans and null fall through both
    // branches.
    for (auto& element : value) wipe(element);
  }
}

}  // namespace ferrowhistle::backup
