#pragma once
// One registration function per command family.
#include "commands/dispatcher.h"

namespace ferrowhistle::commands {

void register_core_commands(CommandRegistry& registry);
void register_unsupported_engine_commands(CommandRegistry& registry);
void register_paste_commands(CommandRegistry& registry);
void register_audio_commands(CommandRegistry& registry);
void register_library_commands(CommandRegistry& registry);
// The Library's export files, registered by the Library's own among its commands.
void register_library_export_commands(CommandRegistry& registry);
void register_audit_commands(CommandRegistry& registry);
void register_engine_commands(CommandRegistry& registry);
void register_dictionary_commands(CommandRegistry& registry);
// The correction pairs and learning from edits, registered by the dictionary's own among its commands.
void register_learned_correction_commands(CommandRegistry& registry);
void register_dictation_commands(CommandRegistry& registry);
void register_file_transcription_commands(CommandRegistry& registry);
void register_ui_commands(CommandRegistry& registry);
void register_help_commands(CommandRegistry& registry);
void register_speaker_label_commands(CommandRegistry& registry);
void register_expander_commands(CommandRegistry& registry);
void register_pack_commands(CommandRegistry& registry);
void register_vocab_import_commands(CommandRegistry& registry);
void register_document_terms_commands(CommandRegistry& registry);
void register_voice_command_commands(CommandRegistry& registry);
void register_backup_commands(CommandRegistry& registry);

}  // namespace ferrowhistle::commands
