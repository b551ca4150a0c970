/*
 * Builds the complete command registry by passing one empty registry through each family's
 * register function and returning it filled. A new family has to be called here, or its commands
 * will be absent from the registry and from the declarations printed for the pages' types.
 */
#include "commands/registry.h"

#include "commands/families.h"

namespace ferrowhistle::commands {

CommandRegistry build_command_registry() {
  CommandRegistry registry;
  register_core_commands(registry);
  register_unsupported_engine_commands(registry);
  register_paste_commands(registry);
  register_audio_commands(registry);
  register_library_commands(registry);
  register_audit_commands(registry);
  register_engine_commands(registry);
  register_dictionary_commands(registry);
  register_dictation_commands(registry);
  register_file_transcription_commands(registry);
  register_ui_commands(registry);
  register_help_commands(registry);
  register_speaker_label_commands(registry);
  register_expander_commands(registry);
  register_pack_commands(registry);
  register_vocab_import_commands(registry);
  register_document_terms_commands(registry);
  register_voice_command_commands(registry);
  register_backup_commands(registry);
  return registry;
}

}  // namespace ferrowhistle::commands
